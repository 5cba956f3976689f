/*
 * Gives a Linux desktop its own wording of the application's texts. One table holds the desktop's
 * texts alone; a second, the one t() reads, is a copy of strings() with the first laid over it.
 * The first call of shownStrings() sets this off, and later calls return the finished result. Both
 * tables stay as built for the life of the process, which lets several threads look texts up by
 * reference. MacStrings.cpp defines the same two public functions, so a program can link only one
 * of the two files.
 */
#include "l10n/Strings.h"

using namespace Qt::StringLiterals;

namespace quillo::l10n {

namespace {

// The texts of a Linux desktop, key by key in the table's voice and typography. They stand in for
// the table's wherever those name the Mac's own services (its system, its settings, its file
// manager), which a Linux desktop does not have: here a history is a Mac's Messages folder or an
// iPhone backup copied into the home folder, and quitting the program changes nothing. The last
// keys are the Linux window's own.
StringTable build()
{
    // Texts go in as French, English, Spanish, Portuguese, Dutch, the order of the helper's
    // parameters; two swapped texts would still compile and show, say, Spanish to a Dutch reader.
    // The helper takes plain pointers, so the command below can be passed five times from one
    // variable. In that command the source's double backslash is a single one in the text, which
    // keeps the space of “Application Support” inside one shell word.
    const auto texts = &inEveryLanguage;
    // The command that makes an iPhone backup where the program looks for one; the same in every
    // language. It needs idevicebackup2 (libimobiledevice-utils).
    const char16_t* backupCommand = u"mkdir -p ~/Library/Application\\ Support/MobileSync/Backup && idevicebackup2 "
                                    u"backup --full ~/Library/Application\\ Support/MobileSync/Backup";
    // A key meant to replace a text of strings() has to be spelled exactly as it is there.
    // "done.finder" turns “Show in Finder” into “Show in folder”; with a letter wrong it would be
    // added as a new key, and the Mac's text would go on showing. Keys that strings() does not
    // have, such as "access.command", "access.needs" or "contacts.where", exist on this desktop
    // only: on a Mac t() would return the bare key. None of these texts holds a "%@", so t() needs
    // no arguments for them.
    return {
        { u"access.title"_s,
            texts(u"Apporte tes messages ici", u"Bring your messages here", u"Trae aquí tus mensajes",
                u"Traga suas mensagens para cá", u"Breng je berichten hierheen") },
        { u"access.body"_s,
            texts(u"Quillo Export lit une copie de tes messages dans ton dossier personnel : le dossier Messages "
                  u"d’un Mac ou une sauvegarde d’iPhone. Elle la lit sur cet ordinateur, rien n’est envoyé.",
                u"Quillo Export reads a copy of your messages in your home folder: the Messages folder of a Mac "
                u"or a backup of an iPhone. It reads it on this computer, nothing is sent.",
                u"Quillo Export lee una copia de tus mensajes en tu carpeta personal: la carpeta Messages de un "
                u"Mac o una copia de seguridad de un iPhone. La lee en este ordenador, no se envía nada.",
                u"O Quillo Export lê uma cópia das suas mensagens na sua pasta pessoal: a pasta Messages de um "
                u"Mac ou um backup de um iPhone. Ele lê neste computador, nada é enviado.",
                u"Quillo Export leest een kopie van je berichten in je thuismap: de map Messages van een Mac of "
                u"een reservekopie van een iPhone. De app leest die op deze computer, er wordt niets verstuurd.") },
        { u"access.step1"_s,
            texts(u"Copie le dossier « Library/Messages » du Mac dans « Library » de ton dossier personnel",
                u"Copy the “Library/Messages” folder of the Mac into “Library” in your home folder",
                u"Copia la carpeta «Library/Messages» del Mac en «Library» de tu carpeta personal",
                u"Copie a pasta “Library/Messages” do Mac para “Library” na sua pasta pessoal",
                u"Kopieer de map ‘Library/Messages’ van de Mac naar ‘Library’ in je thuismap") },
        { u"access.step2"_s,
            texts(u"Ou branche l’iPhone en USB et sauvegarde-le là avec cette commande :",
                u"Or connect the iPhone by USB and back it up there with this command:",
                u"O conecta el iPhone por USB y haz ahí una copia con este comando:",
                u"Ou conecte o iPhone por USB e faça ali um backup com este comando:",
                u"Of sluit de iPhone via USB aan en maak daar een reservekopie met deze opdracht:") },
        { u"access.command"_s, texts(backupCommand, backupCommand, backupCommand, backupCommand, backupCommand) },
        { u"access.open"_s,
            texts(u"Afficher le dossier personnel", u"Show the home folder", u"Mostrar la carpeta personal",
                u"Mostrar a pasta pessoal", u"Toon de thuismap") },
        { u"access.retry"_s,
            texts(u"Vérifier de nouveau", u"Check again", u"Comprobar de nuevo", u"Verificar de novo",
                u"Opnieuw controleren") },
        { u"access.relaunch"_s,
            texts(u"Toujours rien ? Vérifie que « chat.db » est dans « Library/Messages » de ton dossier personnel.",
                u"Still nothing? Check that “chat.db” is in “Library/Messages” in your home folder.",
                u"¿Sigue sin aparecer? Comprueba que «chat.db» está en «Library/Messages» de tu carpeta personal.",
                u"Ainda nada? Confira se “chat.db” está em “Library/Messages” na sua pasta pessoal.",
                u"Nog steeds niets? Kijk of ‘chat.db’ in ‘Library/Messages’ in je thuismap staat.") },
        { u"list.empty"_s,
            texts(u"Aucune conversation trouvée dans cet historique. Messages était-il connecté à ton identifiant "
                  u"Apple sur le Mac ou l’iPhone ?",
                u"No conversations found in this history. Was Messages signed in with your Apple Account on the "
                u"Mac or the iPhone?",
                u"No hay conversaciones en este historial. ¿Mensajes tenía la sesión iniciada con tu cuenta de "
                u"Apple en el Mac o el iPhone?",
                u"Nenhuma conversa neste histórico. O Mensagens estava conectado à sua Conta Apple no Mac ou no "
                u"iPhone?",
                u"Geen gesprekken in deze geschiedenis. Was Berichten ingelogd met je Apple-account op de Mac of "
                u"de iPhone?") },
        { u"done.finder"_s,
            texts(u"Afficher dans le dossier", u"Show in folder", u"Mostrar en la carpeta", u"Mostrar na pasta",
                u"Toon in map") },
        { u"privacy"_s,
            texts(u"🔒 Rien ne quitte ton ordinateur : le fichier est créé ici, c’est toi qui choisis de l’envoyer.",
                u"🔒 Nothing leaves your computer: the file is created here, you choose whether to send it.",
                u"🔒 Nada sale de tu ordenador: el archivo se crea aquí y tú decides si lo envías.",
                u"🔒 Nada sai do seu computador: o arquivo é criado aqui, e você decide se envia.",
                u"🔒 Er verlaat niets je computer: het bestand wordt hier gemaakt, jij kiest of je het verstuurt.") },
        { u"list.live"_s,
            texts(u"Depuis le dossier « Library/Messages » de ton dossier personnel",
                u"From the “Library/Messages” folder in your home folder",
                u"Desde la carpeta «Library/Messages» de tu carpeta personal",
                u"Da pasta “Library/Messages” na sua pasta pessoal", u"Uit de map ‘Library/Messages’ in je thuismap") },
        { u"access.live"_s,
            texts(u"Dossier « Library/Messages » de ton dossier personnel",
                u"The “Library/Messages” folder in your home folder",
                u"Carpeta «Library/Messages» de tu carpeta personal", u"Pasta “Library/Messages” na sua pasta pessoal",
                u"Map ‘Library/Messages’ in je thuismap") },
        { u"contacts.where"_s,
            texts(u"Les noms viennent de l’application Contacts de ton bureau ou d’un compte en ligne qui y est "
                  u"ajouté, ou du dossier « Library/Application Support/AddressBook » d’un Mac, copié dans ton "
                  u"dossier personnel comme « Library/Messages ».",
                u"Names come from your desktop’s Contacts application or an online account added there, or from "
                u"the “Library/Application Support/AddressBook” folder of a Mac, copied into your home folder like "
                u"“Library/Messages”.",
                u"Los nombres vienen de la aplicación Contactos de tu escritorio o de una cuenta en línea añadida "
                u"allí, o de la carpeta «Library/Application Support/AddressBook» de un Mac, copiada en tu carpeta "
                u"personal como «Library/Messages».",
                u"Os nomes vêm do aplicativo Contatos da sua área de trabalho ou de uma conta on-line adicionada "
                u"nele, ou da pasta “Library/Application Support/AddressBook” de um Mac, copiada para a sua pasta "
                u"pessoal como “Library/Messages”.",
                u"Namen komen uit de app Contacten van je bureaublad of uit een online account die daar is "
                u"toegevoegd, of uit de map ‘Library/Application Support/AddressBook’ van een Mac, gekopieerd naar "
                u"je thuismap zoals ‘Library/Messages’.") },
        // What a history that did not open, an empty one and the password of a backup are on
        // this desktop, where no Messages application runs.
        { u"error"_s,
            texts(u"Impossible de lire l’historique. Réessaie.", u"Couldn’t read the history. Try again.",
                u"No se pudo leer el historial. Inténtalo de nuevo.",
                u"Não foi possível ler o histórico. Tente de novo.",
                u"De geschiedenis kon niet worden gelezen. Probeer het opnieuw.") },
        { u"error.openfailed"_s,
            texts(u"Sa base de données ne s’ouvre pas : elle est peut-être endommagée ou encore en cours de copie. "
                  u"Copie de nouveau le dossier, ou ouvre un autre historique.",
                u"Its database doesn’t open: it may be damaged or still being copied. Copy the folder again, or "
                u"open another history.",
                u"Su base de datos no se abre: puede estar dañada o copiándose todavía. Vuelve a copiar la carpeta "
                u"o abre otro historial.",
                u"O banco de dados não abre: pode estar danificado ou ainda sendo copiado. Copie a pasta de novo ou "
                u"abra outro histórico.",
                u"De database gaat niet open: die is misschien beschadigd of wordt nog gekopieerd. Kopieer de map "
                u"opnieuw of open een andere geschiedenis.") },
        { u"list.empty"_s,
            texts(u"Aucune conversation dans cet historique.", u"No conversations in this history.",
                u"No hay conversaciones en este historial.", u"Nenhuma conversa neste histórico.",
                u"Geen gesprekken in deze geschiedenis.") },
        { u"password.hint"_s,
            texts(u"Celui des sauvegardes chiffrées, choisi dans le Finder, iTunes ou idevicebackup2, pas le code "
                  u"d’accès de l’iPhone.",
                u"The one for encrypted backups, set in Finder, iTunes or idevicebackup2, not the iPhone’s passcode.",
                u"La de las copias cifradas, elegida en Finder, iTunes o idevicebackup2, no el código de acceso del "
                u"iPhone.",
                u"A dos backups criptografados, definida no Finder, no iTunes ou no idevicebackup2, não o código do "
                u"iPhone.",
                u"Dat van versleutelde reservekopieën, ingesteld in Finder, iTunes of idevicebackup2, niet de "
                u"toegangscode van de iPhone.") },
        { u"access.step3"_s,
            texts(u"Reviens ici : le dossier copié s’ouvre tout seul, la sauvegarde apparaît dans « Historiques "
                  u"trouvés »",
                u"Come back here: a copied folder opens on its own, a backup shows under “Histories found”",
                u"Vuelve aquí: la carpeta copiada se abre sola y la copia aparece en «Historiales encontrados»",
                u"Volte aqui: a pasta copiada abre sozinha e o backup aparece em “Históricos encontrados”",
                u"Kom hier terug: een gekopieerde map gaat vanzelf open, een reservekopie staat onder ‘Gevonden "
                u"geschiedenissen’") },
        // The contacts banner: no desktop asks for permission to read its address book, so its
        // button tells where names come from, and the banner can be closed.
        { u"contacts.ask"_s,
            texts(u"Des numéros au lieu des noms ?", u"Numbers instead of names?", u"¿Números en vez de nombres?",
                u"Números em vez de nomes?", u"Nummers in plaats van namen?") },
        { u"contacts.allow"_s,
            texts(u"D’où viennent les noms ?", u"Where do names come from?", u"¿De dónde vienen los nombres?",
                u"De onde vêm os nomes?", u"Waar komen namen vandaan?") },
        { u"contacts.close"_s, texts(u"Fermer", u"Close", u"Cerrar", u"Fechar", u"Sluiten") },
        // What the backup command needs, under it, and the button that copies it.
        { u"access.needs"_s,
            texts(u"Il faut libimobiledevice-utils, et l’iPhone déverrouillé qui fait confiance à cet ordinateur "
                  u"(idevicepair pair le lui demande).",
                u"It needs libimobiledevice-utils, and the iPhone unlocked and trusting this computer (idevicepair "
                u"pair asks it).",
                u"Necesita libimobiledevice-utils y el iPhone desbloqueado y confiando en este ordenador (idevicepair "
                u"pair se lo pide).",
                u"Precisa do libimobiledevice-utils e do iPhone desbloqueado, confiando neste computador "
                u"(idevicepair pair pede isso).",
                u"Hiervoor zijn libimobiledevice-utils en een ontgrendelde iPhone nodig die deze computer "
                u"vertrouwt (idevicepair pair vraagt dat).") },
        { u"access.copy"_s, texts(u"Copier", u"Copy", u"Copiar", u"Copiar", u"Kopiëren") },
    };
}

// The table's texts, with those of this desktop in their place and this desktop's own keys added.
StringTable buildShown()
{
    // Starts from a copy, because strings() hands out a shared constant table that has to keep its
    // own wording. Qt containers share their data until one of them is changed, so the entries are
    // duplicated only at the first insert below. This call also builds strings() if nothing has
    // asked for it yet, and with it the texts of leadOnStrings(), none of whose keys this desktop
    // replaces.
    StringTable shown = strings();
    // Building the desktop table needs no merged table, so it may be asked for here. A call of
    // shownStrings() from this function would enter the initialisation of its static again while
    // it still runs, which C++ leaves undefined.
    const StringTable& desktop = desktopStrings();
    // A hash is walked in no fixed order, which does not matter here: a key comes up once, so no
    // step can undo another. With no desktop texts the loop would not run and the result would
    // equal strings().
    for (auto key = desktop.cbegin(); key != desktop.cend(); ++key) {
        // insert() replaces the value when the key exists and adds it when it does not. For
        // "privacy" the text about the Mac gives way to the one about the computer,
        // "contacts.close" is new, and "list.title", which the desktop table lacks, keeps the text
        // of strings(). The value is the whole set of languages, so nothing is merged language by
        // language: a desktop entry without Dutch would show its own English text to a Dutch
        // reader, not the Dutch text it replaced.
        shown.insert(key.key(), key.value());
    }
    // Returned by value: the local table is moved or built in place into the static of
    // shownStrings(), not copied entry by entry.
    return shown;
}

}  // namespace

// The desktop's texts on their own, not a full table: "list.title" is not in it. A new text that
// differs on Linux belongs in build() above and reaches the screen through the merge.
const StringTable& desktopStrings()
{
    // Built on the first call rather than at program start, so it does not depend on the order in
    // which the statics of different source files are initialised. Threads that arrive during the
    // build wait for it.
    static const StringTable table = build();
    return table;
}

// The table behind t(), which finds the key here and then takes the chosen language, or English
// when that is missing. In Spanish, "done.finder" gives “Mostrar en la carpeta” from the desktop's
// texts, and "save" gives “Guardar la conversación” from strings().
const StringTable& shownStrings()
{
    // Merged once, so a lookup searches one table and not two in turn. Texts must not be added
    // later: t() follows references into this table without a lock, and an insert could move the
    // entries under them.
    static const StringTable table = buildShown();
    return table;
}

}  // namespace quillo::l10n
