/*
 * Ring arithmetic of TMsgQueue: Push writes at Rear, Pop reads at Fore, and Full and Empty tell
 * apart the two states in which both are equal.
 */
#include "client/MsgQueue.h"

namespace vtl {

bool TMsgQueue::Push(const TMessageRecord &Irecord) {
  if (Full) return false;
  FItems[size_t(Rear)] = Irecord;
  Empty = false;
  Rear = (Rear + 1) % Size;
  if (Rear == Fore) Full = true;
  return true;
}

void TMsgQueue::Pop(int &ITopicId, int &ITopicType, QString &ITopicFrom, QString &ISenderId) {
  if (Empty) {
    ITopicId = -1;
    return;
  }
  const TMessageRecord &r = FItems[size_t(Fore)];
  ITopicId = r.TopicId;
  ITopicType = r.TopicType;
  ITopicFrom = r.TopicFrom;
  ISenderId = r.SenderId;
  Full = false;
  Fore = (Fore + 1) % Size;
  if (Fore == Rear) Empty = true;
}

int TMsgQueue::Count() const {
  if (Full) return Size;
  // Adding Size keeps a wrapped difference positive: Rear 1, Fore 2046, Size 2048 gives 3.
  return (Rear - Fore + Size) % Size;
}

}  // namespace vtl
