/*
 * Turns failures into localisation keys and into finished texts for the user. One switch covers
 * the reasons a history did not open, the other the reasons a transcript was not written. Neither
 * has a default; a value that matches no case falls through to the general key returned after the
 * switch.
 */
#include "model/FailureText.h"

#include <QDir>

#include "l10n/L10n.h"

using namespace Qt::StringLiterals;

namespace quillo {

QString failureKey(MessagesError reason)
{
    switch (reason) {
    case MessagesError::noAccess:
        return u"error.noaccess"_s;
    case MessagesError::notABackup:
        return u"error.notabackup"_s;
    case MessagesError::unfinished:
        return u"error.unfinished"_s;
    case MessagesError::noMessages:
        return u"error.nomessages"_s;
    case MessagesError::needsPassword:
        return u"error.needspassword"_s;
    case MessagesError::wrongPassword:
        return u"error.wrongpassword"_s;
    case MessagesError::damaged:
        return u"error.damaged"_s;
    case MessagesError::noRoom:
        return u"error.noroom"_s;
    // These two share one key, so the user is told the same whether the store or a query failed.
    case MessagesError::openFailed:
    case MessagesError::queryFailed:
        return u"error.openfailed"_s;
    }
    return u"error"_s;
}

namespace {

QString saveFailureKey(SaveProblem problem)
{
    switch (problem) {
    case SaveProblem::readOnly:
        return u"error.readonly"_s;
    case SaveProblem::full:
        return u"error.full"_s;
    case SaveProblem::missing:
        return u"error.missing"_s;
    case SaveProblem::denied:
        return u"error.denied"_s;
    case SaveProblem::failed:
        // Goes on to the general key below rather than returning one of its own.
        break;
    }
    return u"error.notwritten"_s;
}

}  // namespace

QString openFailureText(const QString& where)
{
    return L::t(u"error.history"_s, { QDir::toNativeSeparators(where) });
}

QString saveFailureText(const SaveFailure& failure)
{
    return L::t(saveFailureKey(failure.problem), { QDir::toNativeSeparators(failure.folder) });
}

}  // namespace quillo
