/*
 * Holds the application's common texts in five languages and turns them into a table searched by
 * key. The texts stand as constant rows of plain pointers; the first call of strings() copies them
 * into Qt strings, row by row, and then adds the texts of leadOnStrings(). On a Mac that table is
 * what t() reads, while on Linux it is the base that the desktop's own texts are laid over.
 * inEveryLanguage() is shared with those other tables so that they use the same language codes.
 * The upload host comes from here too, for the page address.
 */
#include "l10n/Strings.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace quillo::l10n {

namespace {

// One key with its five texts. The texts are stored exactly as they are shown: typographic
// apostrophes (’), each language's own quotation marks, the single-character ellipsis (…) and
// ordinary spaces only, also before the French ":", "?" and "!".
struct Entry
{
    // The name by which t() finds the text, matched exactly, case included. A key that the table
    // lacks comes back from t() as itself, so a misspelling shows on screen as, for instance,
    // "list.titel". The fields are pointers to literals, which last as long as the program and are
    // not freed; this lets the whole array be constexpr. Rows name their fields, and C++ demands
    // the order declared here. A field left out would be a null pointer, not a compile error.
    const char16_t* key;
    // The French text, shown when the first supported entry among the user's preferences begins
    // with "fr". It addresses the reader as “tu”. Its quotation marks have a space on the inside,
    // as in « Ouvrir les Réglages », which the Spanish ones do not.
    const char16_t* fr;
    // The English text, which is also the fallback: a user whose only preference is "de_DE" gets
    // it, because chooseLanguage() finds no supported code and returns "en". t() turns to it as
    // well when an entry lacks the chosen language, so of the five this is the one that can least
    // be missing.
    const char16_t* en;
    // The Spanish text, for "es_ES" as well as "es-419", since only the first two characters of a
    // preference count. Questions and exclamations open with their inverted marks, as in “¿Qué
    // conversación?”.
    const char16_t* es;
    // The Portuguese text, in Brazilian wording (“arquivo”, “Salvar”). It is shown for "pt_PT" as
    // well as "pt_BR", because the region after the code is dropped when the language is chosen.
    const char16_t* pt;
    // The Dutch text, with single quotation marks, as in ‘Open Systeeminstellingen’. The closing
    // mark is the same character as the typographic apostrophe, so a search and replace of one
    // also changes the other.
    const char16_t* nl;
};

// The two texts that carry a count begin with "%@"; the span of a period holds two, and no other
// text holds a "%". The result screen's body ends with the upload host, the same one the upload
// page address uses.
constexpr Entry entries[] = {
    {
        .key = u"access.title",
        .fr = u"Autorise Quillo Export à lire Messages",
        .en = u"Let Quillo Export read Messages",
        .es = u"Deja que Quillo Export lea Mensajes",
        .pt = u"Deixe o Quillo Export ler o Mensagens",
        .nl = u"Laat Quillo Export Berichten lezen",
    },
    {
        .key = u"access.body",
        .fr = u"macOS protège tes messages. Active Quillo Export dans « Accès complet au disque » : elle lit tes "
              u"conversations sur ce Mac, rien n’est envoyé.",
        .en = u"macOS protects your messages. Turn on Quillo Export in “Full Disk Access”: it reads your "
              u"conversations on this Mac, nothing is sent.",
        .es = u"macOS protege tus mensajes. Activa Quillo Export en «Acceso total al disco»: lee tus conversaciones "
              u"en este Mac, no se envía nada.",
        .pt = u"O macOS protege suas mensagens. Ative o Quillo Export em “Acesso Total ao Disco”: ele lê suas "
              u"conversas neste Mac, nada é enviado.",
        .nl = u"macOS beschermt je berichten. Zet Quillo Export aan bij ‘Volledige schijftoegang’: de app leest je "
              u"gesprekken op deze Mac, er wordt niets verstuurd.",
    },
    {
        .key = u"access.step1",
        .fr = u"Clique sur « Ouvrir les Réglages »",
        .en = u"Click “Open System Settings”",
        .es = u"Haz clic en «Abrir Ajustes»",
        .pt = u"Clique em “Abrir Ajustes”",
        .nl = u"Klik op ‘Open Systeeminstellingen’",
    },
    {
        .key = u"access.step2",
        .fr = u"Active l’interrupteur de Quillo Export (ou ajoute-la avec +)",
        .en = u"Turn on the Quillo Export switch (or add it with +)",
        .es = u"Activa el interruptor de Quillo Export (o añádela con +)",
        .pt = u"Ative a chave do Quillo Export (ou adicione com +)",
        .nl = u"Zet de schakelaar van Quillo Export aan (of voeg hem toe met +)",
    },
    {
        .key = u"access.step3",
        .fr = u"Reviens ici : la liste s’affiche toute seule",
        .en = u"Come back here: the list appears on its own",
        .es = u"Vuelve aquí: la lista aparece sola",
        .pt = u"Volte aqui: a lista aparece sozinha",
        .nl = u"Kom hier terug: de lijst verschijnt vanzelf",
    },
    {
        .key = u"access.open",
        .fr = u"Ouvrir les Réglages",
        .en = u"Open System Settings",
        .es = u"Abrir Ajustes",
        .pt = u"Abrir Ajustes",
        .nl = u"Open Systeeminstellingen",
    },
    {
        .key = u"access.retry",
        .fr = u"J’ai autorisé, réessayer",
        .en = u"I’ve allowed it, try again",
        .es = u"Ya lo he permitido, reintentar",
        .pt = u"Já permiti, tentar de novo",
        .nl = u"Toegestaan, opnieuw proberen",
    },
    {
        .key = u"access.relaunch",
        .fr = u"Toujours bloqué ? Quitte et rouvre Quillo Export.",
        .en = u"Still blocked? Quit and reopen Quillo Export.",
        .es = u"¿Sigue bloqueado? Cierra y vuelve a abrir Quillo Export.",
        .pt = u"Ainda bloqueado? Feche e abra o Quillo Export de novo.",
        .nl = u"Nog steeds geblokkeerd? Sluit Quillo Export af en open opnieuw.",
    },
    {
        .key = u"contacts.ask",
        .fr = u"Des numéros au lieu des noms ? Autorise Contacts",
        .en = u"Numbers instead of names? Allow Contacts",
        .es = u"¿Números en vez de nombres? Permite Contactos",
        .pt = u"Números em vez de nomes? Permita Contatos",
        .nl = u"Nummers in plaats van namen? Sta Contacten toe",
    },
    {
        .key = u"contacts.allow",
        .fr = u"Autoriser",
        .en = u"Allow",
        .es = u"Permitir",
        .pt = u"Permitir",
        .nl = u"Toestaan",
    },
    {
        .key = u"list.title",
        .fr = u"Quelle conversation ?",
        .en = u"Which conversation?",
        .es = u"¿Qué conversación?",
        .pt = u"Qual conversa?",
        .nl = u"Welk gesprek?",
    },
    {
        .key = u"list.sub",
        .fr = u"Choisis-la, Quillo Export l’enregistre en .txt.",
        .en = u"Pick it, Quillo Export saves it as a .txt file.",
        .es = u"Elígela, Quillo Export la guarda en .txt.",
        .pt = u"Escolha, o Quillo Export salva em .txt.",
        .nl = u"Kies het, Quillo Export bewaart het als .txt.",
    },
    {
        .key = u"list.search",
        .fr = u"Rechercher",
        .en = u"Search",
        .es = u"Buscar",
        .pt = u"Buscar",
        .nl = u"Zoeken",
    },
    {
        .key = u"list.count",
        .fr = u"%@ messages",
        .en = u"%@ messages",
        .es = u"%@ mensajes",
        .pt = u"%@ mensagens",
        .nl = u"%@ berichten",
    },
    {
        .key = u"list.empty",
        .fr = u"Aucune conversation trouvée sur ce Mac. Messages est-il connecté à ton identifiant Apple ?",
        .en = u"No conversations found on this Mac. Is Messages signed in with your Apple Account?",
        .es = u"No hay conversaciones en este Mac. ¿Mensajes tiene la sesión iniciada con tu cuenta de Apple?",
        .pt = u"Nenhuma conversa neste Mac. O Mensagens está conectado à sua Conta Apple?",
        .nl = u"Geen gesprekken op deze Mac. Is Berichten ingelogd met je Apple-account?",
    },
    {
        .key = u"list.group",
        .fr = u"Groupe",
        .en = u"Group",
        .es = u"Grupo",
        .pt = u"Grupo",
        .nl = u"Groep",
    },
    {
        .key = u"save",
        .fr = u"Enregistrer la conversation",
        .en = u"Save conversation",
        .es = u"Guardar la conversación",
        .pt = u"Salvar a conversa",
        .nl = u"Gesprek bewaren",
    },
    {
        .key = u"saving",
        .fr = u"Export en cours…",
        .en = u"Exporting…",
        .es = u"Exportando…",
        .pt = u"Exportando…",
        .nl = u"Bezig met exporteren…",
    },
    {
        .key = u"done.title",
        .fr = u"Enregistrée dans Téléchargements !",
        .en = u"Saved to Downloads!",
        .es = u"¡Guardada en Descargas!",
        .pt = u"Salva em Downloads!",
        .nl = u"Bewaard in Downloads!",
    },
    {
        .key = u"done.saved",
        .fr = u"Enregistrée !",
        .en = u"Saved!",
        .es = u"¡Guardada!",
        .pt = u"Salva!",
        .nl = u"Bewaard!",
    },
    {
        .key = u"done.body",
        .fr = u"%@ messages. Dépose maintenant ce fichier sur " QUILLO_UPLOAD_HOST ".",
        .en = u"%@ messages. Now drop this file on " QUILLO_UPLOAD_HOST ".",
        .es = u"%@ mensajes. Ahora sube este archivo a " QUILLO_UPLOAD_HOST ".",
        .pt = u"%@ mensagens. Agora solte este arquivo em " QUILLO_UPLOAD_HOST ".",
        .nl = u"%@ berichten. Zet dit bestand nu op " QUILLO_UPLOAD_HOST ".",
    },
    {
        .key = u"done.incomplete",
        .fr = u"Une partie de l’historique n’a pas pu être lue : il manque peut-être des messages.",
        .en = u"Part of the history couldn’t be read: some messages may be missing.",
        .es = u"No se pudo leer una parte del historial: puede que falten mensajes.",
        .pt = u"Não foi possível ler parte do histórico: podem faltar mensagens.",
        .nl = u"Een deel van de geschiedenis kon niet worden gelezen: er kunnen berichten ontbreken.",
    },
    {
        .key = u"done.import",
        .fr = u"Importer ma discussion",
        .en = u"Import my chat",
        .es = u"Importar mi chat",
        .pt = u"Importar minha conversa",
        .nl = u"Mijn chat importeren",
    },
    {
        .key = u"done.finder",
        .fr = u"Afficher dans le Finder",
        .en = u"Show in Finder",
        .es = u"Mostrar en Finder",
        .pt = u"Mostrar no Finder",
        .nl = u"Toon in Finder",
    },
    {
        .key = u"done.another",
        .fr = u"Exporter une autre conversation",
        .en = u"Export another conversation",
        .es = u"Exportar otra conversación",
        .pt = u"Exportar outra conversa",
        .nl = u"Nog een gesprek exporteren",
    },
    {
        .key = u"privacy",
        .fr = u"🔒 Rien ne quitte ton Mac : le fichier est créé ici, c’est toi qui choisis de l’envoyer.",
        .en = u"🔒 Nothing leaves your Mac: the file is created here, you choose whether to send it.",
        .es = u"🔒 Nada sale de tu Mac: el archivo se crea aquí y tú decides si lo envías.",
        .pt = u"🔒 Nada sai do seu Mac: o arquivo é criado aqui, e você decide se envia.",
        .nl = u"🔒 Er verlaat niets je Mac: het bestand wordt hier gemaakt, jij kiest of je het verstuurt.",
    },
    {
        .key = u"error",
        .fr = u"Impossible de lire Messages. Réessaie.",
        .en = u"Couldn’t read Messages. Try again.",
        .es = u"No se pudo leer Mensajes. Inténtalo de nuevo.",
        .pt = u"Não foi possível ler o Mensagens. Tente de novo.",
        .nl = u"Berichten kon niet worden gelezen. Probeer het opnieuw.",
    },
    {
        .key = u"error.noaccess",
        .fr = u"Quillo Export n’a pas le droit de lire cet historique. Vérifie ses permissions et réessaie.",
        .en = u"Quillo Export isn’t allowed to read this history. Check its permissions and try again.",
        .es = u"Quillo Export no tiene permiso para leer este historial. Revisa sus permisos e inténtalo de nuevo.",
        .pt = u"O Quillo Export não tem permissão para ler este histórico. Verifique as permissões e tente de novo.",
        .nl = u"Quillo Export mag deze geschiedenis niet lezen. Controleer de rechten en probeer het opnieuw.",
    },
    {
        .key = u"error.notabackup",
        .fr = u"Ce dossier n’est pas une sauvegarde d’iPhone que Quillo Export sait lire (iOS 10 ou plus récent).",
        .en = u"This folder isn’t an iPhone backup Quillo Export can read (iOS 10 or later).",
        .es = u"Esta carpeta no es una copia de seguridad de iPhone que Quillo Export pueda leer (iOS 10 o posterior).",
        .pt = u"Esta pasta não é um backup de iPhone que o Quillo Export consiga ler (iOS 10 ou posterior).",
        .nl = u"Deze map is geen iPhone-reservekopie die Quillo Export kan lezen (iOS 10 of nieuwer).",
    },
    {
        .key = u"error.unfinished",
        .fr = u"Cette sauvegarde n’est pas terminée. Refais-la, puis réessaie.",
        .en = u"This backup didn’t finish. Make it again, then try again.",
        .es = u"Esta copia de seguridad no terminó. Vuelve a hacerla e inténtalo de nuevo.",
        .pt = u"Este backup não terminou. Faça-o de novo e tente outra vez.",
        .nl = u"Deze reservekopie is niet afgemaakt. Maak hem opnieuw en probeer het nog eens.",
    },
    {
        .key = u"error.nomessages",
        .fr = u"Cette sauvegarde ne contient aucun message.",
        .en = u"This backup holds no messages.",
        .es = u"Esta copia de seguridad no contiene mensajes.",
        .pt = u"Este backup não contém mensagens.",
        .nl = u"Deze reservekopie bevat geen berichten.",
    },
    {
        .key = u"error.needspassword",
        .fr = u"Cette sauvegarde est chiffrée. Saisis son mot de passe.",
        .en = u"This backup is encrypted. Enter its password.",
        .es = u"Esta copia de seguridad está cifrada. Escribe su contraseña.",
        .pt = u"Este backup é criptografado. Digite a senha dele.",
        .nl = u"Deze reservekopie is versleuteld. Voer het wachtwoord in.",
    },
    {
        .key = u"error.wrongpassword",
        .fr = u"Mot de passe incorrect pour cette sauvegarde. Réessaie.",
        .en = u"Wrong password for this backup. Try again.",
        .es = u"Contraseña incorrecta para esta copia de seguridad. Inténtalo de nuevo.",
        .pt = u"Senha incorreta para este backup. Tente de novo.",
        .nl = u"Onjuist wachtwoord voor deze reservekopie. Probeer het opnieuw.",
    },
    {
        .key = u"error.damaged",
        .fr = u"Cette sauvegarde est endommagée : ses messages sont illisibles.",
        .en = u"This backup is damaged: its messages can’t be read.",
        .es = u"Esta copia de seguridad está dañada: sus mensajes no se pueden leer.",
        .pt = u"Este backup está danificado: as mensagens não podem ser lidas.",
        .nl = u"Deze reservekopie is beschadigd: de berichten zijn niet te lezen.",
    },
    {
        .key = u"error.openfailed",
        .fr = u"Impossible de lire Messages. Sa base de données ne s’ouvre pas. Réessaie.",
        .en = u"Couldn’t read Messages. Its database didn’t open. Try again.",
        .es = u"No se pudo leer Mensajes. Su base de datos no se abrió. Inténtalo de nuevo.",
        .pt = u"Não foi possível ler o Mensagens. O banco de dados não abriu. Tente de novo.",
        .nl = u"Berichten kon niet worden gelezen. De database ging niet open. Probeer het opnieuw.",
    },
    {
        .key = u"error.noroom",
        .fr = u"Pas assez de place pour copier l’historique. Libère de l’espace, puis réessaie.",
        .en = u"Not enough room to copy the history. Free some space, then try again.",
        .es = u"No hay espacio suficiente para copiar el historial. Libera espacio e inténtalo de nuevo.",
        .pt = u"Não há espaço suficiente para copiar o histórico. Libere espaço e tente de novo.",
        .nl = u"Niet genoeg ruimte om de geschiedenis te kopiëren. Maak ruimte vrij en probeer het opnieuw.",
    },
    {
        .key = u"list.live",
        .fr = u"Depuis Messages sur ce Mac",
        .en = u"From Messages on this Mac",
        .es = u"Desde Mensajes en este Mac",
        .pt = u"Do Mensagens neste Mac",
        .nl = u"Uit Berichten op deze Mac",
    },
    {
        // followed by the device's name and the backup's date
        .key = u"list.backup",
        .fr = u"Depuis la sauvegarde d’iPhone :",
        .en = u"From the iPhone backup:",
        .es = u"Desde la copia de seguridad de iPhone:",
        .pt = u"Do backup de iPhone:",
        .nl = u"Uit de iPhone-reservekopie:",
    },
    {
        .key = u"list.other",
        .fr = u"Ouvrir un autre historique",
        .en = u"Open another history",
        .es = u"Abrir otro historial",
        .pt = u"Abrir outro histórico",
        .nl = u"Andere geschiedenis openen",
    },
    // The period of the selected conversation, below the list. "period.span" is the one text with two
    // arguments, the first and the last message's dates, filled in that order: every language here
    // names the first before the last.
    {
        .key = u"period.span",
        .fr = u"Du %@ au %@",
        .en = u"From %@ to %@",
        .es = u"Del %@ al %@",
        .pt = u"De %@ a %@",
        .nl = u"Van %@ tot %@",
    },
    {
        .key = u"period.choice",
        .fr = u"Messages à enregistrer",
        .en = u"Messages to save",
        .es = u"Mensajes que guardar",
        .pt = u"Mensagens a salvar",
        .nl = u"Berichten om op te slaan",
    },
    {
        .key = u"period.all",
        .fr = u"Tous les messages",
        .en = u"All messages",
        .es = u"Todos los mensajes",
        .pt = u"Todas as mensagens",
        .nl = u"Alle berichten",
    },
    {
        .key = u"period.months",
        .fr = u"Les 12 derniers mois",
        .en = u"The last 12 months",
        .es = u"Los últimos 12 meses",
        .pt = u"Os últimos 12 meses",
        .nl = u"De laatste 12 maanden",
    },
    {
        .key = u"period.thisyear",
        .fr = u"Cette année",
        .en = u"This year",
        .es = u"Este año",
        .pt = u"Este ano",
        .nl = u"Dit jaar",
    },
    {
        .key = u"period.lastyear",
        .fr = u"L’année dernière",
        .en = u"Last year",
        .es = u"El año pasado",
        .pt = u"O ano passado",
        .nl = u"Vorig jaar",
    },
    {
        .key = u"period.dates",
        .fr = u"Dates choisies",
        .en = u"Chosen dates",
        .es = u"Fechas elegidas",
        .pt = u"Datas escolhidas",
        .nl = u"Gekozen data",
    },
    {
        .key = u"period.from",
        .fr = u"Premier jour",
        .en = u"First day",
        .es = u"Primer día",
        .pt = u"Primeiro dia",
        .nl = u"Eerste dag",
    },
    {
        .key = u"period.to",
        .fr = u"Dernier jour",
        .en = u"Last day",
        .es = u"Último día",
        .pt = u"Último dia",
        .nl = u"Laatste dag",
    },
    {
        .key = u"access.choose",
        .fr = u"Choisir une sauvegarde…",
        .en = u"Choose a backup…",
        .es = u"Elegir una copia de seguridad…",
        .pt = u"Escolher um backup…",
        .nl = u"Kies een reservekopie…",
    },
    {
        .key = u"access.backups",
        .fr = u"Historiques trouvés",
        .en = u"Histories found",
        .es = u"Historiales encontrados",
        .pt = u"Históricos encontrados",
        .nl = u"Gevonden geschiedenissen",
    },
    {
        .key = u"access.live",
        .fr = u"Messages sur ce Mac",
        .en = u"Messages on this Mac",
        .es = u"Mensajes en este Mac",
        .pt = u"Mensagens neste Mac",
        .nl = u"Berichten op deze Mac",
    },
    {
        .key = u"access.encrypted",
        .fr = u"Chiffrée",
        .en = u"Encrypted",
        .es = u"Cifrada",
        .pt = u"Criptografado",
        .nl = u"Versleuteld",
    },
    {
        .key = u"access.back",
        .fr = u"Revenir aux conversations",
        .en = u"Back to the conversations",
        .es = u"Volver a las conversaciones",
        .pt = u"Voltar às conversas",
        .nl = u"Terug naar de gesprekken",
    },
    {
        .key = u"password.title",
        .fr = u"Cette sauvegarde est chiffrée",
        .en = u"This backup is encrypted",
        .es = u"Esta copia de seguridad está cifrada",
        .pt = u"Este backup é criptografado",
        .nl = u"Deze reservekopie is versleuteld",
    },
    {
        .key = u"password.label",
        .fr = u"Mot de passe de la sauvegarde",
        .en = u"Backup password",
        .es = u"Contraseña de la copia de seguridad",
        .pt = u"Senha do backup",
        .nl = u"Wachtwoord van de reservekopie",
    },
    {
        .key = u"password.hint",
        .fr = u"Celui des sauvegardes chiffrées, choisi dans le Finder ou iTunes, pas le code d’accès de l’iPhone.",
        .en = u"The one for encrypted backups, set in Finder or iTunes, not the iPhone’s passcode.",
        .es = u"La de las copias cifradas, elegida en Finder o iTunes, no el código de acceso del iPhone.",
        .pt = u"A dos backups criptografados, definida no Finder ou no iTunes, não o código do iPhone.",
        .nl = u"Dat van versleutelde reservekopieën, ingesteld in Finder of iTunes, niet de toegangscode van de "
              u"iPhone.",
    },
    {
        .key = u"password.open",
        .fr = u"Ouvrir la sauvegarde",
        .en = u"Open the backup",
        .es = u"Abrir la copia de seguridad",
        .pt = u"Abrir o backup",
        .nl = u"Reservekopie openen",
    },
    {
        .key = u"password.back",
        .fr = u"Retour",
        .en = u"Back",
        .es = u"Volver",
        .pt = u"Voltar",
        .nl = u"Terug",
    },
    {
        .key = u"me",
        .fr = u"Moi",
        .en = u"Me",
        .es = u"Yo",
        .pt = u"Eu",
        .nl = u"Ik",
    },
};

// Makes the searchable table from the rows above and then from the lead-on texts. It runs once,
// from the static in strings(), and must not call strings(), shownStrings() or t(): these lead
// back to the table still being built, and entering a static's initialisation again from within is
// undefined in C++.
StringTable build()
{
    StringTable table;
    // Makes room for the rows in one step, so the hash need not grow and rehash while they go in.
    // The lead-on texts are not counted; the table grows for them if it has to. std::size() gives
    // an unsigned count and Qt takes a signed one, hence the cast.
    table.reserve(static_cast<qsizetype>(std::size(entries)));
    for (const Entry& entry : entries) {
        // The strings are copied out of the literals, so the table owns what it holds. The row
        // "me" becomes the key "me" with "fr" for “Moi”, "en" for “Me”, "es" for “Yo”, "pt" for
        // “Eu” and "nl" for “Ik”. insert() replaces what a key already holds: if two rows had the
        // same key, the later one would win and the compiler would not object. The five texts
        // share one type, so their order here has to be checked by eye against the parameters.
        table.insert(QString::fromUtf16(entry.key), inEveryLanguage(entry.fr, entry.en, entry.es, entry.pt, entry.nl));
    }
    // Adds the lead-on texts in one go; if a key were in both tables, the text from
    // leadOnStrings() would replace the row's. The keys there, such as "error.full" and
    // "access.pick", are all different from those of the rows. Merging here, and not in the Linux
    // or Mac code, gives both systems these texts. A Linux text under the same key could still
    // take their place, since the desktop's are laid over afterwards.
    table.insert(leadOnStrings());
    return table;
}

}  // namespace

// Ties the order of the arguments to the language codes. The codes have to match those of
// supportedLanguages(), since lang() returns one of those and t() searches the result with it. A
// sixth language therefore needs a code there, a parameter and a line here, a field in Entry, and
// a text in every row and every call. With the code added only there, t() would find nothing under
// it and show English. The function stands outside the unnamed namespace because the lead-on and
// Linux tables use it.
QHash<QString, QString> inEveryLanguage(
    const char16_t* fr, const char16_t* en, const char16_t* es, const char16_t* pt, const char16_t* nl)
{
    // No length is given, so the pointers have to lead to text that ends in a zero, as a u""
    // literal does. Characters that take two UTF-16 units, such as the padlock of "privacy", pass
    // through whole.
    return {
        { u"fr"_s, QString::fromUtf16(fr) },
        { u"en"_s, QString::fromUtf16(en) },
        { u"es"_s, QString::fromUtf16(es) },
        { u"pt"_s, QString::fromUtf16(pt) },
        { u"nl"_s, QString::fromUtf16(nl) },
    };
}

// The common table, before any change for a desktop. Text for the screen goes through t() and so
// through shownStrings(): on a Mac that is this same table, but on Linux "access.open" read here
// gives “Open System Settings”, where the screen has “Show the home folder”. The reference stays
// valid until the program's statics are destroyed at exit.
const StringTable& strings()
{
    // Only the first call pays for the build; a thread that calls meanwhile waits for it. During
    // the build leadOnStrings() completes its own table on demand, whatever order the source files
    // were linked in, which a global table in each file could not promise.
    static const StringTable table = build();
    return table;
}

QString uploadHost()
{
    // The macro has to expand to a string literal, not a variable: QStringLiteral lays out the
    // string's data at compile time, and "done.body" joins the macro to the literals beside it.
    // There the pieces without a prefix take on the u prefix of the first, so the whole becomes
    // one UTF-16 text.
    return QStringLiteral(QUILLO_UPLOAD_HOST);
}

}  // namespace quillo::l10n
