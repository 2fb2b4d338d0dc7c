#pragma once
// The records the chat server pushes, read one at a time as the friends
// window reads them: a head word, then a body by head.  ParseChatRecord reads
// them from bytes; ReadChatRecord from a chat client's receive buffer.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "transport/Transport.h"

namespace vtl::remote {

enum class EChatRecordKind {
  OnlineList,   // head 1: ids of online friends, comma-separated
  Message,      // head 2: one message text
  FileAnswer,   // heads 3 (n, file list), 5 (file id, n, name), 6 (32-byte piece record, n, bytes)
  Presence,     // head 4: kind, then the member's id
  OnlineCount,  // head 100: members online
  Unknown,      // any other head: only the head word was taken
  Malformed,    // a body length out of bounds: the stream cannot be trusted
};

// A text body longer than this is refused before anything is allocated.
inline constexpr int32_t kMaxChatText = 4 * 1024 * 1024;

// The four fields of a message text: sender id, a field the client does not
// read, content and time.  Fields the text lacks are empty.
struct TChatMessage {
  QString SenderId;
  QString Field2;
  QString Content;
  QString DateTime;
  int FieldCount = 0;
};

struct TChatRecord {
  int32_t Head = 0;
  EChatRecordKind Kind = EChatRecordKind::Unknown;
  int32_t State = 0;  // presence: 1 online, 2 offline, other: logged in elsewhere
  int32_t Count = 0;  // online count
  QString Text;       // online list, message text, presence member id, file list or file name
  TChatMessage Message;
  int32_t FileId = 0;  // head 5: the server's id of the file (0: not served)
  QByteArray Piece;    // head 6: the piece record as the server answered it
  QByteArray Data;     // head 6: the piece's bytes
};

// Splits at "|", CR and LF; blanks at the start of a field are skipped, empty
// fields are dropped, and a separator inside single or double quotes does
// not split (the quotes stay).
QStringList SplitChatFields(const QString &Itext);
TChatMessage SplitChatMessage(const QString &Itext);
// True for the server's order to log out ("999999" / "logout").
bool IsForcedLogout(const TChatMessage &Imessage);

// One record at the start of Ibytes (ANSI texts).  Returns the bytes it took,
// or 0 when the record is not complete yet (nothing is taken with 4 bytes or
// fewer).  A Malformed record takes what it read.
qsizetype ParseChatRecord(const char *Ibytes, qsizetype Isize, TChatRecord &Irecord);

// One record from the client's receive buffer when more than 4 unread bytes
// are buffered; the body reads wait for their bytes.  A Malformed record
// closes the connection.  Nothing when too few bytes wait or the transport
// dropped in the middle.
std::optional<TChatRecord> ReadChatRecord(vtl::transport::chat::TAsioClient &IClient);

}  // namespace vtl::remote
