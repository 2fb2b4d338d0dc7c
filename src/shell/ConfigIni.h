#pragma once
// config.ini beside the executable: the server addresses and ports and three
// statement texts nobody reads.
#include <QSettings>
#include <QString>
#include <memory>

namespace vtl {

// Reads GAppDir + "config.ini" into the session variables and returns the
// open ini object (the main window keeps it in its field lini).  Without the
// file both servers take the no-file address, the ports 9000 and 9951; a
// missing key takes the default address or port.
std::unique_ptr<QSettings> ReadConfigIni(const QString &IappDir);

}  // namespace vtl
