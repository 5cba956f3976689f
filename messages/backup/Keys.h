#pragma once

#include "messages/backup/Backup.h"
#include "messages/backup/SecretBytes.h"

#include <QtGlobal>
#include <map>

namespace quillo::backup {

// The class keys of one unlocked keybag (32 bytes each), by protection class.
class Keys
{
public:
    explicit Keys(std::map<quint32, SecretBytes> classKeys)
        : m_classKeys(std::move(classKeys))
    {
    }

    // The key of protection class `protectionClass`, or null when the bag gave none.
    const SecretBytes* classKey(quint32 protectionClass) const
    {
        const auto it = m_classKeys.find(protectionClass);
        return it == m_classKeys.end() ? nullptr : &it->second;
    }

private:
    std::map<quint32, SecretBytes> m_classKeys;
};

}  // namespace quillo::backup
