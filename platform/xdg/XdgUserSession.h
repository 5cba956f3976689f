#pragma once

#include "platform/UserSession.h"

namespace quillo {

// The user as a Linux desktop knows them: the name from the password database, the folders from
// the XDG user directories.
class XdgUserSession : public UserSession
{
public:
    // The first comma-separated field of the real user's GECOS entry, read as UTF-8.
    QString fullName() const override;

    // The XDG download directory, when it exists.
    QString downloadsFolder() const override;

    QString homeFolder() const override;
};

}  // namespace quillo
