#pragma once

#include <QString>

namespace quillo {

// What the application needs to know about the logged-in user.
class UserSession
{
public:
    virtual ~UserSession() = default;

    // The user's full name, empty when the system records none.
    virtual QString fullName() const = 0;

    // The user's Downloads folder, empty when the system names none that exists.
    virtual QString downloadsFolder() const = 0;

    virtual QString homeFolder() const = 0;
};

}  // namespace quillo
