// The model written in the record layout: each entity's keys in the order of its layout.
#include "keys.h"
#include "model/json_form.h"
#include "text/json_text.h"

namespace kestrune::model {
namespace {

class Writer {
 public:
  Writer(const TrainData& data, std::string& out, std::string_view lineEnd) : d_(data), out_(out), lineEnd_(lineEnd) {}

  void record() {
    const std::string_view keys = d_.layoutKeys(d_.layout);
    Members m(*this, 0, d_.layout);
    for (char k : keys) {
      if (k == TrainData::otherMember) {
        m.other();
        continue;
      }
      m.key(keys::recordNames[static_cast<unsigned char>(k)]);
      switch (k) {
        case keys::railwayData: header(1); break;
        case keys::stations: stations(); break;
        case keys::trains: trains(); break;
        default: types(); break;
      }
    }
    m.close(!keys.empty());
  }

  void header(int level) {
    container('{', d_.header.members, level, [&](const Member& m) {
      key(m.key);
      field(m.value, level + 1);
    });
  }

 private:
  const TrainData& d_;
  std::string& out_;
  std::string_view lineEnd_;

  void newline(int level) {
    out_ += lineEnd_;
    out_.append(static_cast<std::size_t>(level), '\t');
  }

  // The members of one map: `key` for an interpreted one, `other` for the next of the others.
  class Members {
   public:
    Members(Writer& w, int level, Layout layout) : w_(w), level_(level), next_(layout.members) { w_.out_ += '{'; }
    void key(std::string_view name) {
      separate();
      w_.out_ += '"';
      w_.out_ += name;
      w_.out_ += "\": ";
    }
    void other() {
      const Member& m = w_.d_.members[next_++];
      separate();
      json::appendString(w_.out_, w_.d_.text(m.key));
      w_.out_ += ": ";
      w_.field(m.value, level_ + 1);
    }
    void close(bool any) {
      if (any) w_.newline(level_);
      w_.out_ += '}';
    }

   private:
    void separate() {
      if (!first_) w_.out_ += ',';
      first_ = false;
      w_.newline(level_ + 1);
    }
    Writer& w_;
    int level_;
    std::uint32_t next_;
    bool first_ = true;
  };

  void field(Field f, int level) {
    switch (f.kind()) {
      case Kind::text: json::appendString(out_, d_.text(f)); return;
      case Kind::absent:
      case Kind::null: out_ += "null"; return;
      case Kind::boolean:
      case Kind::number: out_ += d_.text(f); return;
      case Kind::list:
      case Kind::map: laidOut(d_.text(f), level); return;
    }
  }

  // Compact JSON text (strings escaped as the writer escapes them; no blanks, or those of
  // json::writeOneLine) in the record layout.
  void laidOut(std::string_view raw, int level) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      switch (c) {
        case '"': {
          const std::size_t start = i++;
          while (raw[i] != '"') i += raw[i] == '\\' ? 2 : 1;
          out_.append(raw.substr(start, i - start + 1));
          break;
        }
        case '[':
        case '{':
          if (raw[i + 1] == ']' || raw[i + 1] == '}') {
            out_ += c;
            out_ += raw[++i];
          } else {
            out_ += c;
            newline(++level);
          }
          break;
        case ']':
        case '}':
          newline(--level);
          out_ += c;
          break;
        case ',':
          out_ += ',';
          newline(level);
          break;
        case ':': out_ += ": "; break;
        case ' ': break;  // only the one-line form of a value has blanks outside its texts
        default: out_ += c;
      }
    }
  }

  // A list (`open` '[') or map ('{') of `items` whose brackets stand at `level`; `item` writes one
  // (a map's item writes its key too).
  template <class Items, class Item>
  void container(char open, const Items& items, int level, Item item) {
    const char close = open == '[' ? ']' : '}';
    out_ += open;
    if (items.empty()) {
      out_ += close;
      return;
    }
    bool first = true;
    for (const auto& x : items) {
      if (!first) out_ += ',';
      first = false;
      newline(level + 1);
      item(x);
    }
    newline(level);
    out_ += close;
  }

  void key(Field name) {
    json::appendString(out_, d_.text(name));
    out_ += ": ";
  }

  void stations() {
    container('[', d_.stations, 1, [&](const Station& s) {
      entity(s.layout, 2, keys::stationNames,
             [&](char k) { field(k == keys::stationName ? s.name : s.loopStationIndex, 3); });
    });
  }

  template <std::size_t N, class Value>
  void entity(Layout layout, int level, const std::array<std::string_view, N>& names, Value value) {
    const std::string_view keys = d_.layoutKeys(layout);
    Members m(*this, level, layout);
    for (char k : keys) {
      if (k == TrainData::otherMember) {
        m.other();
        continue;
      }
      m.key(names[static_cast<unsigned char>(k)]);
      value(k);
    }
    m.close(!keys.empty());
  }

  void trains() {
    container('{', d_.dias, 1, [&](const Dia& dia) {
      key(dia.name);
      container('{', dia.trains, 2, [&](const Train& t) { train(t); });
    });
  }

  void train(const Train& t) {
    key(t.key);
    const Field fields[] = {t.number, t.destination, t.name, t.car, t.note};
    entity(t.layout, 3, keys::trainNames, [&](char k) {
      if (k == keys::timetable)
        container('[', t.timetable, 4, [&](const Stop& s) { stop(s); });
      else
        field(fields[static_cast<unsigned char>(k)], 4);
    });
  }

  void stop(const Stop& s) {
    const Field fields[] = {s.name, s.direction, s.arr, s.dep, s.platform, s.type, s.stopType};
    entity(s.layout, 5, keys::stopNames, [&](char k) { field(fields[static_cast<unsigned char>(k)], 6); });
  }

  void types() {
    container('{', d_.types, 1, [&](const Type& t) {
      key(t.name);
      entity(t.layout, 2, keys::typeNames, [&](char k) { field(k == keys::shortName ? t.shortName : t.colorCode, 3); });
    });
  }
};

}  // namespace

namespace {

// More than the record's text takes: its values, and for each key a line of its indentation, the
// key and the punctuation. Space reserved and never written costs no memory, a buffer that has to
// grow twice the text.
std::size_t sizeBound(const TrainData& data, std::size_t lineEnd) {
  auto lines = [&](Layout layout, std::size_t level) {
    return (data.layoutKeys(layout).size() + 1) * (level + lineEnd + 32);
  };
  std::size_t size = 2 * data.store().size() + 1024 + data.header.members.size() * (lineEnd + 32);
  for (const Station& s : data.stations) size += lines(s.layout, 3);
  for (const Type& t : data.types) size += lines(t.layout, 3);
  for (const Dia& dia : data.dias)
    for (const Train& t : dia.trains) {
      size += lines(t.layout, 4);
      for (const Stop& s : t.timetable) size += lines(s.layout, 6);
    }
  return size;
}

}  // namespace

std::string write(const TrainData& data, std::string_view lineEnd) {
  std::string out;
  out.reserve(sizeBound(data, lineEnd.size()));
  Writer(data, out, lineEnd).record();
  return out;
}

std::string writeHeader(const TrainData& data) {
  std::string out;
  Writer(data, out, "\n").header(0);
  return out;
}

}  // namespace kestrune::model
