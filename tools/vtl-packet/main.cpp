// vtl-packet: shows a binary data packet as JSON lines, or builds one from them.
//   vtl-packet dump FILE
//   vtl-packet encode JSON OUT
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <exception>

#include "PacketJson.h"
#include "platform/data/ClientDataSet.h"

namespace {

// Exit code 2 stands for a wrong command line, apart from 1 for a failed run.
int Usage() {
  std::fputs("usage: vtl-packet dump FILE\n       vtl-packet encode JSON OUT\n", stderr);
  return 2;
}

// Throws when the file cannot be opened; main turns that into a message and exit code 1.
QByteArray ReadFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
  return f.readAll();
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  try {
    // The count includes the program name, so "dump FILE" makes three arguments.
    if (args.size() == 3 && args[1] == "dump") {
      vtl::TClientDataSet ds;
      const QByteArray packet = ReadFile(args[2]);
      if (packet.isEmpty()) throw std::runtime_error("empty file");
      ds.LoadFromPacket(packet);
      // The whole text is built before any of it is written, so a packet that fails to load leaves
      // standard output empty.
      const QByteArray out = vtl::DataSetToJsonLines(ds);
      std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
      return 0;
    }
    if (args.size() == 4 && args[1] == "encode") {
      vtl::TClientDataSet ds;
      vtl::DataSetFromJsonLines(ReadFile(args[2]), ds);
      ds.SaveToFile(args[3]);
      return 0;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vtl-packet: %s\n", e.what());
    return 1;
  }
  // Reached only when neither command matched in name and number of arguments.
  return Usage();
}
