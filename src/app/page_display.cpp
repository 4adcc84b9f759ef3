/*
 * Carries a running operation's messages and progress to the page. PageProgress receives progress
 * events, keeps the current stage, the fetches done and the expected total, and turns each event
 * into PageDisplay calls. PageDisplay adds the operation's name and forwards to whatever page the
 * slot holds at that moment. Message and error arguments are first written as one text in the
 * style of a Python argument tuple, while lengths, addresses and the structured view travel as
 * JSON values.
 */
#include "app/page_display.h"

#include "common/error.h"

#include "app/page_functions.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <type_traits>
#include <variant>

#include <fmt/format.h>

namespace kestrune::shell {
namespace {

void appendText(std::string& out, std::string_view text) {
  const bool hasSingle = text.find('\'') != std::string_view::npos;
  const bool hasDouble = text.find('"') != std::string_view::npos;
  // Double quotes are used only when the text holds a single quote and no double one: it's becomes
  // "it's". With both kinds present the single quote stays the delimiter and is escaped inside.
  const char quote = hasSingle && !hasDouble ? '"' : '\'';
  out += quote;
  for (char32_t cp : unicode::decode(text)) {
    switch (cp) {
      // The continue moves on to the next character of the loop, so an escape written here skips
      // the quote and printable tests below.
      case U'\\': out += "\\\\"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      default: break;
    }
    if (cp == static_cast<char32_t>(quote)) {
      out += '\\';
      out += quote;
    } else if (unicode::isPrintable(cp)) {
      unicode::append(out, cp);
    } else {
      const auto code = static_cast<unsigned>(cp);
      if (cp < 0x100)
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", code);
      else if (cp < 0x10000)
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", code);
      else
        fmt::format_to(std::back_inserter(out), "\\U{:08x}", code);
    }
  }
  out += quote;
}

// Recurses into arrays and objects, so strings and keys at every depth get the same quoting. True,
// False and None replace the JSON words.
void appendItem(std::string& out, const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::string: appendText(out, v.get_string()); break;
    case boost::json::kind::int64: out += std::to_string(v.get_int64()); break;
    case boost::json::kind::uint64: out += std::to_string(v.get_uint64()); break;
    case boost::json::kind::bool_: out += v.get_bool() ? "True" : "False"; break;
    case boost::json::kind::null: out += "None"; break;
    case boost::json::kind::double_: out += json::writeOneLine(v, false); break;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v.get_array()) {
        if (!first) out += ", ";
        first = false;
        appendItem(out, e);
      }
      out += ']';
      break;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& m : v.get_object()) {
        if (!first) out += ", ";
        first = false;
        appendText(out, m.key());
        out += ": ";
        appendItem(out, m.value());
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

std::string argumentText(const Args& args) {
  std::string out = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    appendItem(out, args[i]);
  }
  // A single argument keeps a trailing comma, as a Python tuple does: one text gives ('a',){}, two
  // items give ('a', 5){} and no arguments give (){}.
  if (args.size() == 1) out += ',';
  out += "){}";
  return out;
}

PageDisplay::PageDisplay(const PageSlot& page, std::string operation) : page_(page), operation_(std::move(operation)) {}

void PageDisplay::call(std::string_view name, const boost::json::value& argument) const {
  // The slot is asked anew on each call; when it holds no page the call is dropped without an
  // error, so an operation can run on with nobody watching.
  if (auto page = page_.get()) page->call(operation_, name, argument);
}

void PageDisplay::message(const Args& args) const { call("jsSetMessage", boost::json::string(argumentText(args))); }

void PageDisplay::error(const Args& args) const {
  // The three escaped bytes are the full-width colon in UTF-8, which gives error：('text',){} for
  // one text.
  call("jsSetError", boost::json::string("error\xEF\xBC\x9A" + argumentText(args)));
}

void PageDisplay::fetched(const Args& args) const {
  call("jsSetFetched", args.empty() ? boost::json::value(nullptr) : args.front());
}

void PageDisplay::setLength(const Args& args) const {
  call("jsSetLength", args.empty() ? boost::json::value(nullptr) : args.front());
}

void PageDisplay::retryPause(double seconds) const {
  if (auto page = page_.get()) page->retryPause(operation_, seconds);
}

void PageDisplay::progress(const boost::json::object& view) const {
  if (auto page = page_.get()) page->progress(operation_, view);
}

// Takes no lock itself: it reads stage_, done_ and total_, so it must be called with mutex_ held,
// as report does. A null stage means none has begun, and a null total means the length is unknown,
// which differs from 0.
void PageProgress::showView() const {
  boost::json::object view;
  view["stage"] = stage_ ? boost::json::value(boost::json::string(progress::stageKey(*stage_))) : nullptr;
  view["done"] = done_;
  view["total"] = total_ ? boost::json::value(*total_) : nullptr;
  page_.progress(view);
}

void PageProgress::report(const progress::Event& event) {
  // Held for the whole event, so the counters and the several page calls of one event are not
  // mixed with those of an event reported from another thread.
  const std::lock_guard lock(mutex_);
  // An event type without a branch here still compiles and shows nothing, so a new one needs its
  // own branch.
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, progress::Stage>) {
          // The page's texts: the length first, then the title (a stage without either shows
          // only in the structured view).
          if (e.total) page_.setLength({*e.total});
          // An empty title sends no message, which leaves the previous text on the page.
          if (const auto title = progress::stageTitle(e.id); !title.empty())
            page_.message({boost::json::string(title)});
          stage_ = e.id;
          done_ = 0;
          total_ = e.total;
          showView();
        } else if constexpr (std::is_same_v<E, progress::MoreFetches>) {
          page_.setLength({e.count});
          // The page's length call gets only the added count, while the view gets the sum: after a
          // stage of 10, 3 more fetches send 3 and a total of 13. An unknown total counts as 0,
          // and done_ is not reset.
          total_ = total_.value_or(0) + e.count;
          showView();
        } else if constexpr (std::is_same_v<E, progress::Fetched>) {
          page_.fetched({boost::json::string(e.address)});
          ++done_;
          showView();
        } else if constexpr (std::is_same_v<E, progress::Message>) {
          page_.message({boost::json::string(e.text)});
        } else if constexpr (std::is_same_v<E, progress::FetchFailed>) {
          // The status or the reason goes as a second argument, so a 404 reads ('cannot read web
          // page, Error code: ', 404){}. A failed fetch does not advance done_.
          if (e.status)
            page_.message({"cannot read web page, Error code: ", *e.status});
          else
            page_.message({"cannot read web page, Reason: ", boost::json::string(e.reason)});
        } else if constexpr (std::is_same_v<E, progress::RetryPause>) {
          page_.retryPause(e.seconds);
        } else if constexpr (std::is_same_v<E, progress::Failure>) {
          // A failure with a kind is the error line the page shows in its error box; one without
          // (another conversion holds the program) is its bare text.
          if (!e.kind)
            page_.error({boost::json::string(e.message)});
          else
            page_.error({boost::json::array{boost::json::string(Error(*e.kind, e.message).report() + "\n")}});
        } else if constexpr (std::is_same_v<E, progress::Result>) {
          page_.message({boost::json::string("ファイルを書き出しました: " + e.path)});
        }
      },
      event);
}

}  // namespace kestrune::shell
