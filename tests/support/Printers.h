#pragma once
// Readable values in test output: Qt strings as text, and table cases by
// their name, both in failure messages and in the test names that ctest
// lists (INSTANTIATE_TEST_SUITE_P(..., ::testing::ValuesIn(kCases),
// vtl::test::TCaseName())).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cctype>
#include <concepts>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Is, std::ostream *Ios) { *Ios << '"' << Is.toStdString() << '"'; }
inline void PrintTo(const QByteArray &Ib, std::ostream *Ios) {
  *Ios << "QByteArray(" << Ib.size() << ": " << Ib.left(64).toHex(' ').toStdString() << (Ib.size() > 64 ? " ..." : "")
       << ')';
}
QT_END_NAMESPACE

namespace vtl::test {

// A table case: a struct with a field `name` or `Name` (const char *,
// std::string or QString).
template <typename T>
concept TNamedCase = requires(const T &c) {
  c.name;
}
|| requires(const T &c) { c.Name; };

inline std::string CaseNameText(const char *Iname) { return Iname ? Iname : ""; }
inline std::string CaseNameText(const std::string &Iname) { return Iname; }
inline std::string CaseNameText(const QString &Iname) { return Iname.toStdString(); }

template <TNamedCase T>
std::string CaseNameOf(const T &Icase) {
  if constexpr (requires { Icase.name; })
    return CaseNameText(Icase.name);
  else
    return CaseNameText(Icase.Name);
}

// A test-name suffix made of the case's name: letters, digits and '_' only
// (gtest refuses anything else), never empty.
struct TCaseName {
  template <TNamedCase T>
  std::string operator()(const ::testing::TestParamInfo<T> &Iinfo) const {
    std::string out;
    for (char ch : CaseNameOf(Iinfo.param)) out += (std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
    return out.empty() ? "case" + std::to_string(Iinfo.index) : out;
  }
};

}  // namespace vtl::test

// Makes a case struct print as its name, so a failing row of a table says
// which row; put it right after the struct, in the same namespace.
#define VTL_PRINT_CASE(Type) \
  [[maybe_unused]] inline void PrintTo(const Type &Icase, std::ostream *Ios) { *Ios << ::vtl::test::CaseNameOf(Icase); }
