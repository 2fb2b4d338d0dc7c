/*
 * Turns one client statement into a plan. PlanStatement tokenizes the text and recognises exec
 * calls and the switches on a copy without blanks and comments; a statement that is neither goes
 * to TRewriter with the full token list, so its spacing and comments survive. TRewriter makes one
 * pass over the tokens, appending to a single output string and holding each TOP number back until
 * its query level ends. Malformed calls and switches raise ESqlError instead of reaching the
 * storage.
 */
#include "sql/SqlDialect.h"

#include <QStringList>

#include "db/DbConnection.h"
#include "db/Schema.h"
#include "sql/SqlTokenizer.h"

namespace vtl::server {

// A name match wins wherever it stands. Otherwise Iposition, counted over all arguments from 0,
// serves only if that slot was passed without a name. For "exec P 5, @B = 7", Arg("A", 0) gives 5,
// Arg("B", 0) gives 7 and Arg("A", 1) finds nothing.
QVariant TProcCall::Arg(const QString &Iname, int Iposition, bool *Ifound) const {
  for (const auto &[name, value] : Args)
    if (name.compare(Iname, Qt::CaseInsensitive) == 0) {
      if (Ifound) *Ifound = true;
      return value;
    }
  if (Iposition >= 0 && size_t(Iposition) < Args.size() && Args[size_t(Iposition)].first.isEmpty()) {
    if (Ifound) *Ifound = true;
    return Args[size_t(Iposition)].second;
  }
  // An explicit NULL argument is an invalid QVariant too, so only Ifound tells it from a missing
  // one.
  if (Ifound) *Ifound = false;
  return {};
}

namespace {

QString NameText(const TToken &t) {
  return t.Kind == ETokenKind::QuotedName || t.Kind == ETokenKind::Word ? t.Text : QString();
}

// "set identity_insert T on|off": SQLite always accepts explicit keys.
bool IsIdentitySwitch(const std::vector<TToken> &s) {
  // False passes the statement on to the next test. Once these two words match, a bad table or a
  // missing ON/OFF raises an error instead.
  if (s.size() < 4 || !s[0].IsWord("set") || !s[1].IsWord("identity_insert")) return false;
  QString table = NameText(s[2]);
  size_t i = 3;
  if (i + 1 < s.size() && s[i].IsPunct(".")) {  // dbo.Table
    // In "set identity_insert dbo.T on" the dot is token 3, so the table is token 4 and the switch
    // word token 5.
    table = NameText(s[i + 1]);
    i += 2;
  }
  if (i >= s.size() || !(s[i].IsWord("on") || s[i].IsWord("off")))
    throw ESqlError(QStringLiteral("IDENTITY_INSERT needs ON or OFF"));
  if (!IsPublicTable(table) || PublicViews().contains(table, Qt::CaseInsensitive))
    throw ESqlError(QStringLiteral("Invalid object name '%1'.").arg(table));
  // Only a closing semicolon may follow. With more text the answer is false, so the statement is
  // rewritten and not dropped as a no-op.
  return i + 1 == s.size() || (i + 2 == s.size() && s[i + 1].IsPunct(";"));
}

// "DISABLE TRIGGER X ON T" / "ENABLE TRIGGER X ON T": the server's key
// trigger only fills keys an insert leaves out, so it needs no switching.
bool IsTriggerSwitch(const std::vector<TToken> &s) {
  if (s.size() < 5 || !(s[0].IsWord("disable") || s[0].IsWord("enable")) || !s[1].IsWord("trigger")) return false;
  if (!s[3].IsWord("on") || !IsSwitchableTrigger(NameText(s[2]), NameText(s[4])))
    throw ESqlError(QStringLiteral("Cannot find the object \"%1\".").arg(NameText(s[2])));
  return s.size() == 5 || (s.size() == 6 && s[5].IsPunct(";"));
}

// Reads one value starting at i and leaves i just past it, where ParseCall expects a comma, a
// semicolon or the end.
QVariant ArgValue(const std::vector<TToken> &s, size_t &i) {
  bool negative = false;
  if (i < s.size() && (s[i].IsPunct("-") || s[i].IsPunct("+"))) {
    negative = s[i].IsPunct("-");
    ++i;
  }
  if (i >= s.size()) throw ESqlError(QStringLiteral("missing procedure argument"));
  const TToken &t = s[i++];
  switch (t.Kind) {
    case ETokenKind::String:
      return QVariant(UnquoteString(t.Text));
    case ETokenKind::Number: {
      bool ok = false;
      // The sign was a token of its own, so the text here is unsigned. Whole numbers stay qint64;
      // 2.5, 1e3 or a value beyond 64 bits fails this conversion and becomes a double.
      const qint64 v = t.Text.toLongLong(&ok);
      if (ok) return QVariant(negative ? -v : v);
      return QVariant(negative ? -t.Text.toDouble() : t.Text.toDouble());
    }
    case ETokenKind::Word:
      if (t.IsWord("null")) return QVariant();
      // N'text' arrives as two tokens, the word N and the literal; both are consumed here.
      if (t.IsWord("N") && i < s.size() && s[i].Kind == ETokenKind::String) return QVariant(UnquoteString(s[i++].Text));
      return QVariant(t.Text);
    default:
      throw ESqlError(QStringLiteral("Incorrect syntax near '%1'.").arg(t.Text));
  }
}

TProcCall ParseCall(const std::vector<TToken> &s) {
  TProcCall call;
  size_t i = 1;
  if (i >= s.size()) throw ESqlError(QStringLiteral("exec without a procedure name"));
  call.Name = NameText(s[i++]);
  while (i + 1 < s.size() && s[i].IsPunct(".")) call.Name = NameText(s[++i]), ++i;
  if (call.Name.isEmpty()) throw ESqlError(QStringLiteral("exec without a procedure name"));
  while (i < s.size() && !s[i].IsPunct(";")) {
    QString name;
    // The token still carries its "@", which is cut off because Arg compares bare names. A ":name"
    // token is not taken as a name and ends as a syntax error in ArgValue.
    if (s[i].Kind == ETokenKind::Param && s[i].Text.startsWith(QLatin1Char('@'))) {
      name = s[i].Text.mid(1);
      ++i;
      if (i >= s.size() || !s[i].IsPunct("="))
        throw ESqlError(QStringLiteral("Incorrect syntax near '@%1'.").arg(name));
      ++i;
    }
    call.Args.emplace_back(name, ArgValue(s, i));
    if (i < s.size() && s[i].IsPunct(",")) {
      ++i;
      continue;
    }
    if (i < s.size() && !s[i].IsPunct(";"))
      throw ESqlError(QStringLiteral("Incorrect syntax near '%1'.").arg(s[i].Text));
  }
  return call;
}

const TToken *NextSignificant(const std::vector<TToken> &t, size_t i) {
  for (size_t j = i + 1; j < t.size(); ++j)
    if (t[j].Kind != ETokenKind::Space && t[j].Kind != ETokenKind::Comment) return &t[j];
  return nullptr;
}

// Testing j before decrementing it lets the unsigned index stop at 0 without wrapping; for i = 0
// the loop does not run.
const TToken *PrevSignificant(const std::vector<TToken> &t, size_t i) {
  for (size_t j = i; j-- > 0;)
    if (t[j].Kind != ETokenKind::Space && t[j].Kind != ETokenKind::Comment) return &t[j];
  return nullptr;
}

// Function names of the client's dialect with a different spelling in the
// storage's.
QString MappedFunction(const TToken &Iword, const TToken *Inext, ESqlTarget Itarget) {
  // Without a parenthesis after it the word is a plain name, so a column called len keeps its
  // spelling.
  if (!Inext || !Inext->IsPunct("(")) return {};
  if (Iword.IsWord("isnull"))
    return Itarget == ESqlTarget::Sqlite ? QStringLiteral("ifnull") : QStringLiteral("coalesce");
  if (Iword.IsWord("len")) return QStringLiteral("length");
  return {};
}

// Holds a reference to the tokens, so they must outlive Run. Run serves once per object, since the
// output and the parameter numbers are not reset.
class TRewriter {
 public:
  explicit TRewriter(const std::vector<TToken> &Itokens, ESqlTarget Itarget = ESqlTarget::Sqlite)
      : t(Itokens), target(Itarget) {}

  QString Run() {
    // Handlers that consume several tokens leave i on the last of them, and the increment here
    // moves on to the next.
    for (i = 0; i < t.size(); ++i) Step();
    CloseLevel();
    return out;
  }

 private:
  void Step() {
    const TToken &tok = t[i];
    const TToken *next = NextSignificant(t, i);
    const TToken *prev = PrevSignificant(t, i);
    switch (tok.Kind) {
      // The token holds the bare name, so the quotes are put back in the storage's form: [Order]
      // becomes "Order" for SQLite and "order" for PostgreSQL.
      case ETokenKind::QuotedName:
        // PostgreSQL's schema has its names folded to lower case, as an
        // unquoted name is.
        out += QuoteName(target == ESqlTarget::Postgres ? tok.Text.toLower() : tok.Text);
        return;
      case ETokenKind::Punct:
        Punct(tok, prev, next);
        return;
      case ETokenKind::Word:
        Word(tok, prev, next);
        return;
      case ETokenKind::Param:
        // PostgreSQL numbers its parameters; one name keeps one number.
        out += target == ESqlTarget::Postgres ? ParamNumber(tok.Text.toLower()) : tok.Text;
        return;
      default:
        out += tok.Text;
    }
  }

  // Each "?" takes a new number, while a repeated name reuses its first: "?, @a, ?, @A" gives $1,
  // $2, $3, $2.
  QString ParamNumber(const QString &Iname) {
    qsizetype n = Iname.isEmpty() ? -1 : params.indexOf(Iname);
    if (n < 0) {
      params << Iname;
      n = params.size() - 1;
    }
    return QLatin1Char('$') + QString::number(n + 1);
  }

  void Punct(const TToken &tok, const TToken *prev, const TToken *next) {
    if (tok.IsPunct("?") && target == ESqlTarget::Postgres) {
      out += ParamNumber(QString());
      return;
    }
    if (tok.IsPunct("(")) {
      // Each parenthesis opens a level of its own, so a TOP in a subquery cannot limit the query
      // around it.
      limits.push_back(QString());
    } else if (tok.IsPunct(")")) {
      // The limit must be written before the parenthesis: "(select top 1 a from T)" becomes
      // "(select a from T LIMIT 1)".
      CloseLevel();
      if (!limits.empty()) limits.pop_back();
    } else if (tok.IsPunct(";")) {
      CloseLevel();
    } else if (tok.IsPunct("+") &&
               ((prev && prev->Kind == ETokenKind::String) || (next && next->Kind == ETokenKind::String))) {
      // Only a literal on either side shows that strings are joined; a + b between two columns
      // stays an addition.
      out += QStringLiteral("||");
      return;
    }
    out += tok.Text;
  }

  void Word(const TToken &tok, const TToken *prev, const TToken *next) {
    // A word after a dot names a column or table, so T.getdate or T.true is not translated.
    const bool member = prev && prev->IsPunct(".");
    // The address test demands that the literal follows directly: N'x' loses its prefix, while an
    // N with a blank after it is kept as a name.
    if (tok.IsWord("N") && next == &t[i + 1] && next->Kind == ETokenKind::String) return;
    if (!member && (tok.IsWord("true") || tok.IsWord("false")) && !(next && next->IsPunct("("))) {
      out += tok.IsWord("true") ? QStringLiteral("1") : QStringLiteral("0");
      return;
    }
    if (!member && tok.IsWord("getdate") && next && next->IsPunct("(")) {
      SkipCall();
      // SQLite's 'now' is UTC, hence the 'localtime' modifier. Both forms give whole seconds.
      out += target == ESqlTarget::Sqlite ? QStringLiteral("datetime('now', 'localtime')")
                                          : QStringLiteral("localtimestamp(0)");
      return;
    }
    const QString mapped = member ? QString() : MappedFunction(tok, next, target);
    if (!mapped.isEmpty()) {
      out += mapped;
      return;
    }
    out += tok.Text;
    if (tok.IsWord("select")) TakeTop();
    if (tok.IsWord("delete") && next && !next->IsWord("from") && !member) out += QStringLiteral(" FROM");
  }

  // getdate(): drop the empty argument list.
  void SkipCall() {
    size_t j = i + 1;
    while (j < t.size() && !t[j].IsPunct(")")) ++j;
    i = j;
  }

  // "select [distinct] top n" / "top (n)": the limit goes to the end of the
  // query's level.
  void TakeTop() {
    // j looks ahead while i and the output stay untouched, so a select without TOP can return
    // early and have its DISTINCT copied by Step as usual.
    size_t j = i + 1;
    auto skipBlank = [&] {
      while (j < t.size() && (t[j].Kind == ETokenKind::Space || t[j].Kind == ETokenKind::Comment)) ++j;
    };
    skipBlank();
    QString head;
    if (j < t.size() && (t[j].IsWord("distinct") || t[j].IsWord("all"))) {
      head = QLatin1Char(' ') + t[j].Text;
      ++j;
      skipBlank();
    }
    if (j >= t.size() || !t[j].IsWord("top")) return;
    ++j;
    skipBlank();
    bool paren = false;
    if (j < t.size() && t[j].IsPunct("(")) {
      paren = true;
      ++j;
      skipBlank();
    }
    if (j >= t.size() || t[j].Kind != ETokenKind::Number) throw ESqlError(QStringLiteral("TOP needs a number"));
    const QString n = t[j].Text;
    ++j;
    if (paren) {
      skipBlank();
      if (j >= t.size() || !t[j].IsPunct(")")) throw ESqlError(QStringLiteral("TOP needs a closing parenthesis"));
      ++j;
    }
    // The search starts at j - 1 so that the token at j itself is examined too.
    if (j < t.size() && NextSignificant(t, j - 1) && NextSignificant(t, j - 1)->IsWord("percent"))
      throw ESqlError(QStringLiteral("TOP ... PERCENT is not supported"));
    // An unmatched closing parenthesis may have emptied the stack.
    if (limits.empty()) limits.push_back(QString());
    limits.back() = n;
    out += head;
    // Run's increment then lands on j, the first token after the clause. "select distinct top 5 a
    // from T" becomes "select distinct a from T LIMIT 5".
    i = j - 1;
  }

  void CloseLevel() {
    if (!limits.empty() && !limits.back().isEmpty()) {
      out += QStringLiteral(" LIMIT ") + limits.back();
      // Clearing keeps the limit from being written twice, at a semicolon and again at the end of
      // Run.
      limits.back().clear();
    }
  }

  const std::vector<TToken> &t;
  const ESqlTarget target;
  size_t i = 0;
  QString out;
  std::vector<QString> limits{QString()};
  QStringList params;  // parameter names in order of first use ("" for "?")
};

}  // namespace

// Recognises neither exec calls nor switches; text that may hold them belongs in PlanStatement.
QString RewriteSql(const QString &Isql, ESqlTarget Itarget) { return TRewriter(Tokenize(Isql), Itarget).Run(); }

TStatementPlan PlanStatement(const QString &Isql, ESqlTarget Itarget) {
  const std::vector<TToken> tokens = Tokenize(Isql);
  const std::vector<TToken> s = Significant(tokens);
  TStatementPlan plan;
  // Text made only of blanks and comments counts as empty too.
  if (s.empty()) throw ESqlError(QStringLiteral("empty statement"));
  if (s[0].IsWord("exec") || s[0].IsWord("execute")) {
    plan.Kind = EStatementKind::Proc;
    plan.Call = ParseCall(s);
    return plan;
  }
  if (IsIdentitySwitch(s) || IsTriggerSwitch(s)) {
    plan.Kind = EStatementKind::NoOp;
    return plan;
  }
  plan.Text = TRewriter(tokens, Itarget).Run();
  return plan;
}

}  // namespace vtl::server
