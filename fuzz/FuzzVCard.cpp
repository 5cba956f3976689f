// GLib declares struct members named `signals`, which Qt's keyword macro would rewrite wherever
// keywords are on, so the EDS headers come before any Qt header.
#include <libebook-contacts/libebook-contacts.h>

#include "platform/eds/EdsContact.h"
#include "platform/vcard/VCardBook.h"

#include <cstddef>
#include <cstdint>

// Any bytes may stand in a vCard file given on the command line: splitting it into cards, joining
// their soft line breaks and taking the fields of what libebook makes of each must neither crash
// nor read out of bounds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QByteArray& card : quillo::VCardBook::cards(bytes)) {
        if (EContact* contact = e_contact_new_from_vcard(quillo::VCardBook::withSoftBreaksJoined(card).constData())) {
            static_cast<void>(quillo::contactFrom(contact));
            g_object_unref(contact);
        }
    }
    return 0;
}
