#pragma once

#include <QString>
#include <QStringView>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

// Passing texts between Qt and ICU, which both hold UTF-16.
namespace quillo::icuText {

// A read-only ICU view of `text`, without a copy: valid while `text` is.
inline icu::UnicodeString alias(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// ICU's canonical composer (NFC), or null when its data cannot be loaded. Shared, thread-safe.
inline const icu::Normalizer2* composer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

}  // namespace quillo::icuText
