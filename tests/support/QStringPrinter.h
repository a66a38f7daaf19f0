#pragma once

#include <QString>

#include <ostream>

// GoogleTest prints a QString's bytes unless told how; failures should show
// the text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
