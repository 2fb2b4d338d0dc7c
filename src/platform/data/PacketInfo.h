#pragma once
// What a data packet says about a field or about the whole packet beyond the
// field's kind: the raw descriptor words and the optional properties.  Kept on
// decode so that saving the same data writes the same descriptors again.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace vtl {

// One optional parameter: name, size word, type word and the value bytes as
// they stand after the type word (count/length prefix included).
struct TPacketProp {
  QByteArray Name;
  uint16_t SizeWord = 0;
  uint16_t TypeWord = 0;
  QByteArray Raw;

  bool operator==(const TPacketProp &) const = default;
};
using TPacketProps = std::vector<TPacketProp>;

// Descriptor words of a field as read from a packet.  Valid is false for a
// field made in code: the writer then derives everything from the field.
struct TFieldPacketInfo {
  bool Valid = false;
  uint16_t SizeWord = 0;
  uint16_t TypeWord = 0;
  uint16_t Attributes = 0;
  TPacketProps Props;
};

// Attribute bits of a field descriptor.
enum : uint16_t {
  fattHidden = 0x0001,
  fattReadOnly = 0x0002,
  fattRequired = 0x0004,
  fattLink = 0x0008,
};

// Text value of a string property (trailing NUL dropped); empty when absent.
QByteArray FindStringProp(const TPacketProps &props, const char *name);
// Integer value of a scalar property, or fallback.
int64_t FindIntProp(const TPacketProps &props, const char *name, int64_t fallback);

TPacketProp MakeStringProp(const char *name, const QByteArray &text);
TPacketProp MakeUInt16Prop(const char *name, uint16_t value);
TPacketProp MakeInt32Prop(const char *name, int32_t value);

}  // namespace vtl
