/*
 * Turns the figures of a finished load run into a console table and a single JSON line, and reads
 * CPU time and load average from Linux's /proc. PrintTable and JsonLine only read the report they
 * are given, so neither depends on the other having run. Both take the total request rate from the
 * same helper, which keeps the two outputs in agreement. CpuSeconds returns a running total, so a
 * caller needs two readings and their difference to get the use within a window. The /proc readers
 * answer -1 when a value cannot be had.
 */
#include "LoadReport.h"

#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

namespace vtl::bench::load {

namespace {

QJsonValue Num(double Iv) { return std::isnan(Iv) ? QJsonValue() : QJsonValue(std::round(Iv * 100) / 100); }

// Requests of every kind the members sent in the window, per second.
double RequestsPerSecond(const TLoadReport &Ir) {
  const TLoadTally &t = Ir.Tally;
  // Failed requests count too, as they were sent like the others. FirstPage is left out because
  // its reads are already among those of Page. With 30000 pages, 600 publishes, 10000 chat
  // messages and 200000 keep-alives in 60 s the result is 240600 / 60 = 4010.
  const double n = double(t.Page.Ms.size() + t.Publish.Ms.size()) + double(t.PageErrors + t.PublishErrors) +
                   double(t.ChatSent + t.KeepAlives);
  return Ir.Seconds > 0 ? n / Ir.Seconds : 0;
}

// The widths match the heading that PrintTable prints, so a change to one needs the same change to
// the other.
void Row(const char *Iname, const TLatencies &Il, qint64 Ierrors) {
  std::printf("  %-24s %9zu %9.2f %9.2f %9.2f %7lld\n", Iname, Il.Ms.size(), Il.Percentile(0.5), Il.Percentile(0.99),
              Il.Percentile(1.0), static_cast<long long>(Ierrors));
}

}  // namespace

// Covers all threads of the process, in user and kernel mode. An Ipid of 0 or less stands for this
// program itself.
double CpuSeconds(qint64 Ipid) {
  QFile f(Ipid > 0 ? QStringLiteral("/proc/%1/stat").arg(Ipid) : QStringLiteral("/proc/self/stat"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  // The fields after the name (which may hold blanks): utime and stime are
  // fields 14 and 15 of the line, in clock ticks.
  const QByteArray line = f.readAll();
  // Searching for the last bracket is right even for a name that contains one. Skipping the
  // bracket and the blank makes rest[0] field 3 of the line, so fields 14 and 15 are rest[11] and
  // rest[12].
  const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (rest.size() < 13) return -1;
  // With 100 ticks a second, 1234 ticks are 12.34 s.
  return double(rest[11].toLongLong() + rest[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The first number in the file is the average over the last minute. An empty or unreadable text
// fails the conversion and gives -1.
double LoadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  bool ok = false;
  const double v = f.readAll().split(' ').value(0).toDouble(&ok);
  return ok ? v : -1;
}

// Ir.Seconds must be above 0, since the rates per kind of request divide by it without a check.
void PrintTable(const TLoadReport &Ir) {
  const TLoadTally &t = Ir.Tally;
  const TLoadSettings &s = Ir.Settings;
  std::printf("\nVTLServer load: %d members on %d node(s), %s; %.0f s measured after %.0f s warm-up\n", s.Members,
              Ir.Nodes, qPrintable(Ir.Storage), Ir.Seconds, Ir.Warmup);
  std::printf(
      "  each member: page read every %.0f s, chat message every %.0f s to one of %d friends, keep-alive every "
      "%.0f s on both links; 1 in %d publishes every %.0f s\n",
      s.PageEvery, s.ChatEvery, s.Friends, s.KeepAliveEvery, s.PublisherShare, s.PublishEvery);
  std::printf("  log-in of all members: %.1f s; load average %.2f at the start, %.2f at the end\n", Ir.ConnectSeconds,
              Ir.LoadAverageStart, Ir.LoadAverageEnd);
  // The page and publish rates count answered requests only, while the total includes the failed
  // ones, so the parts may add up to less.
  std::printf("  requests: %.0f/s in all (pages %.1f/s, publishes %.1f/s, chat messages %.1f/s, keep-alives %.0f/s)\n",
              RequestsPerSecond(Ir), double(t.Page.Ms.size()) / Ir.Seconds, double(t.Publish.Ms.size()) / Ir.Seconds,
              double(t.ChatSent) / Ir.Seconds, double(t.KeepAlives) / Ir.Seconds);
  std::printf("  %-24s %9s %9s %9s %9s %7s\n", "latency (ms)", "count", "p50", "p99", "max", "errors");
  Row("page read", t.Page, t.PageErrors);
  // The errors are not split by page number; they appear once, in the row above.
  Row("  of them page 1", t.FirstPage, 0);
  Row("publish", t.Publish, t.PublishErrors);
  // A message that was sent but not received takes the place of an error here: 100 sent and 98
  // received show as 2.
  Row("chat relay", t.Relay, t.ChatSent - t.ChatReceived);
  if (Ir.Nodes > 1) {
    Row("  same node", t.RelaySameNode, 0);
    Row("  across nodes", t.RelayCrossNode, 0);
  }
  if (Ir.Unanswered > 0)
    std::printf("  data requests of the window still without a reply 10 s after it: %lld\n",
                static_cast<long long>(Ir.Unanswered));
  // A run without any page read prints 0.0 and avoids the division by zero.
  std::printf("  page reads: %.1f KiB packed on average; %lld queued behind the member's previous request\n",
              t.Page.Ms.empty() ? 0.0 : double(t.PageBytes) / 1024 / double(t.Page.Ms.size()),
              static_cast<long long>(t.PagesQueued));
  // The share is optional; it is unset when the counters could not be read twice or did not move
  // in the window.
  if (Ir.CacheHitShare)
    std::printf("  result cache: %.1f %% of %lld cacheable reads served from the cache\n", *Ir.CacheHitShare * 100,
                static_cast<long long>(Ir.CacheReads));
  else
    std::printf("  result cache: not reported by this VTLServer\n");
  std::printf(
      "  chat: %lld sent, %lld received (%lld missing), %lld notices from the server, %lld not sent (link "
      "down); links dropped: %lld%s\n",
      static_cast<long long>(t.ChatSent), static_cast<long long>(t.ChatReceived),
      static_cast<long long>(t.ChatSent - t.ChatReceived), static_cast<long long>(t.ServerNotices),
      static_cast<long long>(t.ChatNotSent), static_cast<long long>(t.DroppedLinks),
      Ir.Drained ? "" : " (the drain timed out)");
  std::printf("  this program used %.2f cores and fired %lld events more than 50 ms late (at most %.0f ms)\n",
              Ir.OwnCpuShare, static_cast<long long>(t.LateFires), t.MaxLagMs);
  for (const TServerFigures &f : Ir.Servers)
    std::printf("  server %-8s peak RSS (VmHWM) %8.1f MiB, RSS at the end %8.1f MiB, %.2f cores in the window\n",
                qPrintable(f.Node), f.PeakMiB, f.EndMiB, f.CpuShare);
}

// Scripts can rely on the names but not on the order of assignment here, because QJsonObject keeps
// its keys sorted.
QString JsonLine(const TLoadReport &Ir) {
  const TLoadTally &t = Ir.Tally;
  const TLoadSettings &s = Ir.Settings;
  QJsonObject o;
  o[QStringLiteral("bench")] = QStringLiteral("server_load");
  o[QStringLiteral("storage")] = Ir.Storage;
  o[QStringLiteral("nodes")] = Ir.Nodes;
  o[QStringLiteral("members")] = s.Members;
  o[QStringLiteral("seconds")] = Ir.Seconds;
  o[QStringLiteral("warmup")] = Ir.Warmup;
  o[QStringLiteral("page_every_s")] = s.PageEvery;
  o[QStringLiteral("chat_every_s")] = s.ChatEvery;
  o[QStringLiteral("publish_every_s")] = s.PublishEvery;
  o[QStringLiteral("publisher_share")] = s.PublisherShare;
  o[QStringLiteral("keepalive_every_s")] = s.KeepAliveEvery;
  o[QStringLiteral("login_s")] = Num(Ir.ConnectSeconds);
  o[QStringLiteral("loadavg_start")] = Num(Ir.LoadAverageStart);
  o[QStringLiteral("loadavg_end")] = Num(Ir.LoadAverageEnd);
  o[QStringLiteral("requests_per_s")] = Num(RequestsPerSecond(Ir));
  // The counts are converted because QJsonValue has no constructor for size_t.
  o[QStringLiteral("pages")] = qint64(t.Page.Ms.size());
  o[QStringLiteral("page_p50_ms")] = Num(t.Page.Percentile(0.5));
  o[QStringLiteral("page_p99_ms")] = Num(t.Page.Percentile(0.99));
  o[QStringLiteral("page_errors")] = qint64(t.PageErrors);
  o[QStringLiteral("page1_p50_ms")] = Num(t.FirstPage.Percentile(0.5));
  o[QStringLiteral("page1_p99_ms")] = Num(t.FirstPage.Percentile(0.99));
  o[QStringLiteral("pages_queued")] = qint64(t.PagesQueued);
  o[QStringLiteral("unanswered")] = Ir.Unanswered;
  o[QStringLiteral("page_kib")] = Num(t.Page.Ms.empty() ? 0.0 : double(t.PageBytes) / 1024 / double(t.Page.Ms.size()));
  // The key is present even without cache figures, with null as its value, which keeps "unknown"
  // apart from a share of 0.
  o[QStringLiteral("cache_hit_share")] = Ir.CacheHitShare ? Num(*Ir.CacheHitShare) : QJsonValue();
  o[QStringLiteral("publishes")] = qint64(t.Publish.Ms.size());
  o[QStringLiteral("publish_p50_ms")] = Num(t.Publish.Percentile(0.5));
  o[QStringLiteral("publish_p99_ms")] = Num(t.Publish.Percentile(0.99));
  o[QStringLiteral("publish_errors")] = qint64(t.PublishErrors);
  o[QStringLiteral("chat_sent")] = qint64(t.ChatSent);
  o[QStringLiteral("chat_received")] = qint64(t.ChatReceived);
  o[QStringLiteral("relay_p50_ms")] = Num(t.Relay.Percentile(0.5));
  o[QStringLiteral("relay_p99_ms")] = Num(t.Relay.Percentile(0.99));
  // These keys exist only for runs with several nodes; a reader has to expect them to be absent.
  if (Ir.Nodes > 1) {
    o[QStringLiteral("relay_cross_p50_ms")] = Num(t.RelayCrossNode.Percentile(0.5));
    o[QStringLiteral("relay_cross_p99_ms")] = Num(t.RelayCrossNode.Percentile(0.99));
    o[QStringLiteral("relay_cross_received")] = qint64(t.RelayCrossNode.Ms.size());
  }
  o[QStringLiteral("server_notices")] = qint64(t.ServerNotices);
  o[QStringLiteral("links_dropped")] = qint64(t.DroppedLinks);
  o[QStringLiteral("late_fires")] = qint64(t.LateFires);
  o[QStringLiteral("max_lag_ms")] = Num(t.MaxLagMs);
  o[QStringLiteral("bench_cores")] = Num(Ir.OwnCpuShare);
  QJsonArray servers;
  // One entry per node, in the order of Ir.Servers.
  for (const TServerFigures &f : Ir.Servers) {
    QJsonObject n;
    n[QStringLiteral("node")] = f.Node;
    n[QStringLiteral("vmhwm_mib")] = Num(f.PeakMiB);
    n[QStringLiteral("vmrss_end_mib")] = Num(f.EndMiB);
    n[QStringLiteral("cores")] = Num(f.CpuShare);
    servers.append(n);
  }
  o[QStringLiteral("servers")] = servers;
  // The compact form contains no line breaks, so the whole report stays on one line of the output.
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

}  // namespace vtl::bench::load
