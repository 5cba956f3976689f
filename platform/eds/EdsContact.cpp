// GLib declares struct members named `signals`, which Qt's keyword macro would rewrite wherever
// keywords are on, so the EDS headers come before any Qt header.
#include <libebook-contacts/libebook-contacts.h>

#include "platform/eds/EdsContact.h"

#include <QString>
#include <QStringList>

namespace quillo {

namespace {

QString text(EContact* contact, EContactField field)
{
    return QString::fromUtf8(static_cast<const gchar*>(e_contact_get_const(contact, field)));
}

void freeAttribute(gpointer attribute)
{
    e_vcard_attribute_free(static_cast<EVCardAttribute*>(attribute));
}

// The values of every attribute of one kind, in vCard order. A value holding semicolons is parsed
// into parts; they are joined back as they were written.
QStringList values(EContact* contact, EContactField field)
{
    QStringList found;
    GList* attributes = e_contact_get_attributes(contact, field);
    for (GList* item = attributes; item != nullptr; item = item->next) {
        QStringList parts;
        GList* part = e_vcard_attribute_get_values(static_cast<EVCardAttribute*>(item->data));
        for (; part != nullptr; part = part->next) {
            parts.append(QString::fromUtf8(static_cast<const gchar*>(part->data)));
        }
        if (const QString value = parts.join(u';'); !value.isEmpty()) {
            found.append(value);
        }
    }
    g_list_free_full(attributes, freeAttribute);
    return found;
}

}  // namespace

AddressBookContact contactFrom(EContact* contact)
{
    return {
        .givenName = text(contact, E_CONTACT_GIVEN_NAME),
        .familyName = text(contact, E_CONTACT_FAMILY_NAME),
        .nickname = text(contact, E_CONTACT_NICKNAME),
        .organization = text(contact, E_CONTACT_ORG),
        .phoneNumbers = values(contact, E_CONTACT_TEL),
        .emailAddresses = values(contact, E_CONTACT_EMAIL),
    };
}

}  // namespace quillo
