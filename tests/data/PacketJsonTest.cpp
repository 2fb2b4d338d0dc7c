// JSON lines form of packets (the vtl-packet tool): dump and encode give back
// the packet's bytes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "PacketJson.h"
#include "platform/data/ClientDataSet.h"

using namespace vtl;

namespace {

QString SampleDir() { return QStringLiteral(VTL_TESTDATA_DIR "/cds"); }

// A file that cannot be opened reads as an empty array, exactly like an empty file, so a failure
// shows only in what the caller does with the bytes.
QByteArray ReadAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PacketJson, SamplesSurviveDumpAndEncode) {
  if (!QDir(SampleDir()).exists()) GTEST_SKIP() << "sample packets not found";
  for (const QString &name : QDir(SampleDir()).entryList({"*.cds"}, QDir::Files)) {
    const QByteArray packet = ReadAll(SampleDir() + "/" + name);
    TClientDataSet ds;
    ds.LoadFromPacket(packet);
    // The second set starts empty, so its fields, properties and rows can come only from the JSON
    // text.
    TClientDataSet back;
    DataSetFromJsonLines(DataSetToJsonLines(ds), back);
    EXPECT_TRUE(back.SavePacket() == packet) << name.toStdString();
  }
}

TEST(PacketJson, RowsAreObjectsKeyedByName) {
  TClientDataSet ds;
  ds.AddField("Id", ftInteger);
  ds.AddField("名称", ftString, 20);
  ds.AddField("Pic", ftBlob);
  ds.AddField("At", ftDateTime);
  ds.AppendRow({7, QStringLiteral("上海"), QByteArray("\x01\xFF", 2), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))});
  // A row given no values at all still counts as a row and reads as null in each of the four
  // columns.
  ds.AppendRow({});
  // The text ends with a newline, so the split leaves an empty fourth piece after the field line
  // and the two rows.
  const QList<QByteArray> lines = DataSetToJsonLines(ds).split('\n');
  ASSERT_EQ(lines.size(), 4);  // fields, two rows, final newline
  EXPECT_TRUE(lines[0].startsWith("{\"fields\":["));
  // Keys come out sorted, not in the order the fields were added, and the blob bytes 01 FF are
  // written as the hex text 01ff.
  EXPECT_EQ(QString::fromUtf8(lines[1]),
            QStringLiteral("{\"At\":\"2024-01-02T03:04:05.000\",\"Id\":7,\"Pic\":\"01ff\",\"名称\":\"上海\"}"));
  EXPECT_EQ(lines[2], "{\"At\":null,\"Id\":null,\"Pic\":null,\"名称\":null}");
}

TEST(PacketJson, MalformedInputIsRefused) {
  TClientDataSet ds;
  // In order: no input at all, a first line without fields, an unknown kind, text in an integer
  // column, a blob value that is not hex, and a row line that is not JSON.
  for (const char *bad :
       {"", "{\"rows\":1}\n", "{\"fields\":[{\"name\":\"A\",\"kind\":\"nope\"}]}\n",
        "{\"fields\":[{\"name\":\"A\",\"kind\":\"integer\"}]}\n{\"A\":\"x\"}\n",
        "{\"fields\":[{\"name\":\"B\",\"kind\":\"blob\"}]}\n{\"B\":\"zz\"}\n", "{\"fields\":[]}\nnot json\n"})
    EXPECT_THROW(DataSetFromJsonLines(bad, ds), std::runtime_error) << bad;
}

TEST(PacketJson, CommandLineRoundTrip) {
  if (!QDir(SampleDir()).exists()) GTEST_SKIP() << "sample packets not found";
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString source = SampleDir() + "/orders.cds";
  QProcess dump;
  dump.start(QStringLiteral(VTL_PACKET_TOOL), {"dump", source});
  ASSERT_TRUE(dump.waitForFinished(30000));
  ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
  const QString json = tmp.filePath("orders.jsonl");
  QFile out(json);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(dump.readAllStandardOutput());
  // Closing flushes the buffered text to disk, which must happen before the encode process reads
  // the file.
  out.close();
  const QString packet = tmp.filePath("orders.cds");
  QProcess encode;
  encode.start(QStringLiteral(VTL_PACKET_TOOL), {"encode", json, packet});
  ASSERT_TRUE(encode.waitForFinished(30000));
  ASSERT_EQ(encode.exitCode(), 0) << encode.readAllStandardError().toStdString();
  EXPECT_TRUE(ReadAll(packet) == ReadAll(source));

  QProcess bad;
  // A readable file with the wrong content must end in exit code 1 and a message on standard
  // error.
  bad.start(QStringLiteral(VTL_PACKET_TOOL), {"dump", json});  // not a packet
  ASSERT_TRUE(bad.waitForFinished(30000));
  EXPECT_EQ(bad.exitCode(), 1);
  EXPECT_TRUE(bad.readAllStandardError().contains("Data packet"));
}

}  // namespace
