#pragma once

#include <QString>

#include "tools/Random.h"

// Texts for sample histories, as people write them: mostly short, some long, with emoji, accents
// written with combining marks, right-to-left scripts, several lines, or stray spaces at the ends.
namespace quillo::tools {

QString sampleBody(Random& random);

// The text Messages stores for a reaction of `type` (2000..2005 adds, 3000..3005 removes) to a
// message that reads `original`.
QString reactionText(qint64 type, const QString& original);

QString sampleGroupName(Random& random);

// A plausible e-mail address, made unique by `number`.
QString sampleEmail(Random& random, qint64 number);

// A phone number in one of several written forms, made unique by `number`.
QString samplePhone(Random& random, qint64 number);

}  // namespace quillo::tools
