#pragma once

#include "platform/UserSession.h"

namespace quillo {

// A user whose name and folders the test sets.
class FakeUserSession : public UserSession
{
public:
    QString name;
    QString downloads;
    QString home;

    QString fullName() const override { return name; }
    QString downloadsFolder() const override { return downloads; }
    QString homeFolder() const override { return home; }
};

}  // namespace quillo
