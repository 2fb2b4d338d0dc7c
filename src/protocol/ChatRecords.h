#pragma once
// The records the chat server pushes and its clients read, in both
// directions: a head word, then a body by head (big-endian integers,
// length-prefixed ANSI texts).  The server writes them with the writers
// below; the client takes them apart with ParseChatRecord, or piece by piece
// from a receive buffer with the shape functions.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace vtl::chatwire {

// The sender id of the server's own orders.
inline constexpr int64_t kServerSenderId = 999999;
// A text body longer than this is refused before anything is allocated.
inline constexpr int32_t kMaxChatText = 4 * 1024 * 1024;
// The length of a file piece record (head 6) before its bytes.
inline constexpr qsizetype kPieceRecord = 32;

// ---- writing ---------------------------------------------------------------

// Push 1: the ids, comma-separated.
QByteArray OnlineListRecord(const QByteArray &Iids);
// Push 2: one message text "sender|recipient|content|time".
QByteArray MessageRecord(const QByteArray &Itext);
// Push 4: presence kind (1 online, 2 offline) of one member.
QByteArray PresenceRecord(int32_t Ikind, int64_t Imember);
// Push 100: members online.
QByteArray OnlineCountRecord(int32_t Icount);
// Pushes 3, 5, 6: the head word alone.
QByteArray HeadOnlyRecord(int32_t Ihead);
// The message text the recipient reads: field 2 holds the recipient's id.
QByteArray MessageText(int64_t Isender, int64_t Irecipient, const QByteArray &Icontent, const QByteArray &Itime);
// A member id as the protocol writes it: decimal digits, no sign, no leading
// zero, at most 18 digits.  0 when Itext is not such a number.
int64_t ParseMemberId(const QByteArray &Itext);

// ---- reading ---------------------------------------------------------------

enum class EChatRecordKind {
  OnlineList,   // head 1: ids of online friends, comma-separated
  Message,      // head 2: one message text
  FileAnswer,   // heads 3 (n, file list), 5 (file id, n, name), 6 (32-byte piece record, n, bytes)
  Presence,     // head 4: kind, then the member's id
  OnlineCount,  // head 100: members online
  Unknown,      // any other head: only the head word was taken
  Malformed,    // a body length out of bounds: the stream cannot be trusted
};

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

// The shape of a record: its kind by head, whether a length-prefixed body
// follows, and where a body's bytes go.
EChatRecordKind ChatRecordKind(int32_t Ihead);
bool HasTextBody(EChatRecordKind Ikind);
void SetChatBody(TChatRecord &Irecord, const QByteArray &Ibytes);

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

}  // namespace vtl::chatwire
