#pragma once

#include "messages/AddressBook.h"

// libebook's contact type, declared as its own header does.
typedef struct _EContact EContact;

namespace quillo {

// The properties the name index reads, as EDS and vCard files hold them: the given and family
// names of N (never FN), NICKNAME, the first part of ORG, and every TEL and EMAIL in card order.
AddressBookContact contactFrom(EContact* contact);

}  // namespace quillo
