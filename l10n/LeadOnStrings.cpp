/*
 * Supplies the texts that tell the user why saving a conversation or opening a history failed and
 * what to do next, with a few labels for choosing a backup. A private builder turns them into a
 * table from a key to its text in five languages, kept for the life of the process. strings()
 * merges that table into its own, so these texts reach the screen through t() on a Mac and on
 * Linux alike. The dependence runs one way: nothing here may call strings(), which is still being
 * built when it asks for this table.
 */
#include "l10n/Strings.h"

using namespace Qt::StringLiterals;

namespace quillo::l10n {

namespace {

// Each "%@" here stands for a folder or a file, quoted as the language quotes a name.
StringTable build()
{
    // A short name for the helper that takes the texts in the fixed order French, English,
    // Spanish, Portuguese, Dutch. All five parameters have the same type, so the compiler refuses
    // a missing text but not two swapped ones. Long sentences are split into adjacent literals,
    // which are joined without a space: a piece that ends between two words has to bring its own,
    // as "puis " does before "réessaie".
    const auto texts = &inEveryLanguage;
    return {
        { u"error.readonly"_s,
            texts(u"Le dossier « %@ » est en lecture seule : la conversation n’a pas pu y être enregistrée.",
                u"The folder “%@” is read-only: the conversation couldn’t be saved there.",
                u"La carpeta «%@» es de solo lectura: no se pudo guardar la conversación allí.",
                u"A pasta “%@” é somente leitura: não foi possível salvar a conversa nela.",
                u"De map ‘%@’ is alleen-lezen: het gesprek kon daar niet worden bewaard.") },
        { u"error.full"_s,
            texts(u"Le disque du dossier « %@ » est plein. Libère de l’espace, puis réessaie d’enregistrer.",
                u"The disk of the folder “%@” is full. Free some space, then save again.",
                u"El disco de la carpeta «%@» está lleno. Libera espacio y vuelve a guardar.",
                u"O disco da pasta “%@” está cheio. Libere espaço e salve de novo.",
                u"De schijf van de map ‘%@’ is vol. Maak ruimte vrij en bewaar opnieuw.") },
        { u"error.missing"_s,
            texts(u"Le dossier « %@ » n’existe pas. Crée-le, puis réessaie d’enregistrer.",
                u"The folder “%@” doesn’t exist. Create it, then save again.",
                u"La carpeta «%@» no existe. Créala y vuelve a guardar.",
                u"A pasta “%@” não existe. Crie a pasta e salve de novo.",
                u"De map ‘%@’ bestaat niet. Maak hem aan en bewaar opnieuw.") },
        { u"error.denied"_s,
            texts(u"Quillo Export n’a pas le droit d’écrire dans le dossier « %@ ». Vérifie ses permissions, puis "
                  u"réessaie d’enregistrer.",
                u"Quillo Export isn’t allowed to write into the folder “%@”. Check its permissions, then save again.",
                u"Quillo Export no tiene permiso para escribir en la carpeta «%@». Revisa sus permisos y vuelve a "
                u"guardar.",
                u"O Quillo Export não tem permissão para gravar na pasta “%@”. Verifique as permissões e salve de "
                u"novo.",
                u"Quillo Export mag niet schrijven in de map ‘%@’. Controleer de rechten en bewaar opnieuw.") },
        { u"error.notwritten"_s,
            texts(u"La conversation n’a pas pu être écrite dans le dossier « %@ ». Réessaie d’enregistrer.",
                u"The conversation couldn’t be written into the folder “%@”. Save again.",
                u"No se pudo escribir la conversación en la carpeta «%@». Vuelve a guardar.",
                u"Não foi possível gravar a conversa na pasta “%@”. Salve de novo.",
                u"Het gesprek kon niet in de map ‘%@’ worden geschreven. Bewaar opnieuw.") },
        { u"error.saveagain"_s,
            texts(u"Réessayer d’enregistrer", u"Save again", u"Volver a guardar", u"Salvar de novo",
                u"Opnieuw bewaren") },
        { u"error.history"_s,
            texts(u"Impossible d’ouvrir l’historique « %@ ».", u"Couldn’t open the history “%@”.",
                u"No se pudo abrir el historial «%@».", u"Não foi possível abrir o histórico “%@”.",
                u"De geschiedenis ‘%@’ kon niet worden geopend.") },
        { u"done.home"_s,
            texts(u"Aucun dossier Téléchargements n’a été trouvé : le fichier est dans ton dossier personnel, « %@ ».",
                u"No Downloads folder was found: the file is in your home folder, “%@”.",
                u"No se encontró la carpeta Descargas: el archivo está en tu carpeta personal, «%@».",
                u"Nenhuma pasta Downloads foi encontrada: o arquivo está na sua pasta pessoal, “%@”.",
                u"Er is geen map Downloads gevonden: het bestand staat in je thuismap, ‘%@’.") },
        { u"access.pick"_s,
            texts(u"Sélectionne une sauvegarde pour l’ouvrir", u"Select a backup to open it",
                u"Selecciona una copia de seguridad para abrirla", u"Selecione um backup para abri-lo",
                u"Selecteer een reservekopie om die te openen") },
        { u"access.current"_s, texts(u"ouvert", u"open now", u"abierto", u"aberto", u"nu open") },
    };
}

}  // namespace

// Gives out the shared table with its placeholders unfilled; t() fills them in. With
// "error.missing" and the argument "Notes", English gives: The folder “Notes” doesn’t exist.
// Create it, then save again. Without an argument the "%@" itself would show.
const StringTable& leadOnStrings()
{
    // The first call builds the table, and C++ makes other threads wait until it is done. Being
    // constant afterwards, it can be handed out by reference with no lock.
    static const StringTable table = build();
    return table;
}

}  // namespace quillo::l10n
