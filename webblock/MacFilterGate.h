#pragma once

#include <QObject>
#include <QString>

// The coarse state of the website filter's setup, for the screens that guide
// the user through it.
namespace macfiltergate {
Q_NAMESPACE

enum class MacFilterGate { off, active, needsApproval, needsProgramsFolder, failed };
Q_ENUM_NS(MacFilterGate)

} // namespace macfiltergate

using macfiltergate::MacFilterGate;
