#include "l10n/Strings.h"

namespace quillo::l10n {

// On a Mac the table's texts are the desktop's own.
const StringTable& desktopStrings()
{
    static const StringTable none;
    return none;
}

const StringTable& shownStrings()
{
    return strings();
}

}  // namespace quillo::l10n
