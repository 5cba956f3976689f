#pragma once

#include <QByteArray>
#include <QString>

// Message bodies as the Messages application archives them in message.attributedBody: an
// NSArchiver "typedstream" holding an attributed string with one run of message-part attributes.
namespace quillo::tools {

// The class the archive names for the body. Recent versions of Messages write the mutable one.
enum class ArchivedClass
{
    mutableAttributedString,  // NSMutableAttributedString holding an NSMutableString
    attributedString,  // NSAttributedString holding an NSString
};

QByteArray archivedAttributedString(
    const QString& text, ArchivedClass archivedClass = ArchivedClass::mutableAttributedString);

// The same archive around bytes taken as they are, so a body may hold ill-formed UTF-8.
QByteArray archivedAttributedUtf8(
    const QByteArray& utf8, ArchivedClass archivedClass = ArchivedClass::mutableAttributedString);

}  // namespace quillo::tools
