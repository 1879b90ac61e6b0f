#pragma once

#include <QString>

// A folder of the user's by the XDG base directory rules: the variable's value where it is an
// absolute path, else the folder under the home folder ("/.cache"); empty without a home.
QString XdgUserFolder(const char* variable, const QString& underHome);
