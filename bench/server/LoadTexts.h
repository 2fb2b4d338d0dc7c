#pragma once
// The statement texts and chat lines of the load benchmark's members, in the
// client's own forms: the listing board's GetPage call (built by the board's
// condition and call functions), the publishing window's INSERT INTO
// WL_info, the registration's insert into wl_userinfo, and a chat line that
// carries its send time.
#include <QString>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace vtl::bench::load {

// Place and board values of a listing: what members filter on and publish.
struct TListingPlaces {
  int Departure[3] = {0, 0, 0};
  int Destination[4] = {0, 0, 0, 0};
  int Foruminfo[3] = {0, 0, 0};
  QString DepartureName, DestinationName, ForuminfoName;
};

// The select that reads a sample of listings for TListingPlaces (columns in
// the order FromRow expects).
QString SampleListingsSql(int Icount);

// A page read as the board sends it: a board of a sampled listing (half
// the time with its second level), a third of the time its departure
// province, page 1 (65 %), 2 (25 %) or 3 (10 %).
QString PageReadSql(const TListingPlaces &Isample, std::mt19937 &Irng, int64_t ImemberId);

// The publishing window's insert of a listing by Imember on the places of
// Isample, published now and valid for a day.
QString PublishSql(const TListingPlaces &Isample, int64_t Imember, int Iseq);

// The registration's insert of a member with the key Iid.
QString MemberInsertSql(int64_t Iid);

// A chat line holding Isent (ns of the steady clock); SentOf reads it back.
QString ChatLine(int Iphrase, int64_t Isent);
std::optional<int64_t> SentOf(const QString &Icontent);

}  // namespace vtl::bench::load
