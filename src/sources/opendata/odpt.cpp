/*
 * Fetches entities only when they are needed and wraps what is read from them. A proxy starts with
 * an id alone; the first read of its title, its presence or a field other than the id goes through
 * entity(), which fetches the JSON object and keeps it in state shared by copies of the proxy.
 * Fields come back as copies that carry the endpoint pointer, so a reference among them can become
 * another proxy without a request. The endpoint is held by raw pointer and must outlive proxies
 * and values.
 */
#include "sources/opendata/odpt.h"

#include "common/error.h"

#include <mutex>

namespace kestrune::opendata {

namespace {

bool isReference(const boost::json::value& v) {
  if (!v.is_string()) return false;
  std::string_view s = v.get_string();
  return s.starts_with("odpt.") && s.find(':') != std::string_view::npos;
}

std::string replaceAll(std::string s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
  return s;
}

// The two key rules of a field read: the name with "_" as ":", else "odpt:" + the name.
const boost::json::value* lookup(const boost::json::object& map, const std::string& name) {
  // "dct_issued" is found as "dct:issued"; "trainNumber" has no underscore, so it is tried as it
  // stands, then as "odpt:trainNumber". The second key keeps any underscores of the name.
  if (const auto* v = map.if_contains(replaceAll(name, '_', ':'))) return v;
  return map.if_contains("odpt:" + name);
}

}  // namespace

// ---- langage ----

std::vector<std::string> langage::defaultList() { return {"ja", "en", "ja-Hrkt", "ko", "zh-Hans", "zh-Hant"}; }

std::vector<std::string> langage::of(const endpoint& ep) {
  std::vector<std::string> list = ep.context().languages;
  // The defaults are appended whole, so a code may occur twice; the readers stop at the first
  // match, so the repeat changes nothing.
  for (auto& code : defaultList()) list.push_back(std::move(code));
  return list;
}

std::optional<std::string> byPreference(const boost::json::value* languageMap, const std::vector<std::string>& order) {
  if (!languageMap || !languageMap->is_object()) return std::nullopt;
  const auto& map = languageMap->get_object();
  for (const auto& code : order)
    if (const auto* v = map.if_contains(code); v && v->is_string()) return std::string(v->get_string());
  return std::nullopt;
}

// ---- Value ----

bool Value::isProxy() const { return present_ && isReference(raw_); }

odpt Value::proxy() const {
  if (!isProxy()) throw Error(ErrorKind::service, "参照ではない値です");
  return odpt(std::string(raw_.get_string()), *ep_);
}

std::string Value::text() const {
  if (!isText()) throw Error(ErrorKind::service, "テキストではない値です");
  return std::string(raw_.get_string());
}

std::vector<Value> Value::array() const {
  if (!isArray()) throw Error(ErrorKind::service, "配列ではない値です");
  std::vector<Value> out;
  for (const auto& e : raw_.get_array()) out.emplace_back(e, ep_);
  return out;
}

odptObject Value::object() const {
  if (!isObject()) throw Error(ErrorKind::service, "オブジェクトではない値です");
  return odptObject(raw_.get_object(), ep_);
}

// ---- odptObject ----

Value odptObject::field(const std::string& name) const {
  if (const auto* v = lookup(map_, name)) return Value(*v, ep_);
  return Value();
}

Value odptObject::member(const std::string& key) const {
  if (const auto* v = map_.if_contains(key)) return Value(*v, ep_);
  return Value();
}

// ---- odpt ----

odpt::odpt(std::string id, const endpoint& ep) : s_(std::make_shared<State>()) {
  s_->id = std::move(id);
  s_->ep = &ep;
}

odpt odpt::fromDict(Entity entity, const endpoint& ep) {
  const auto* id = entity->if_contains("owl:sameAs");
  if (!id || !id->is_string()) throw Error(ErrorKind::service, "owl:sameAs のないデータです");
  odpt p(std::string(id->get_string()), ep);
  // No other thread can hold this proxy yet, so its entity is set without the lock.
  p.s_->entity = std::move(entity);
  return p;
}

const boost::json::object& odpt::entity() const {
  {
    std::lock_guard l(s_->mutex);
    if (s_->entity) return *s_->entity;
  }
  // The request runs outside the lock, so it does not block other readers of the proxy; two
  // threads may both fetch.
  Entity found = api::getData(s_->id, *s_->ep);  // may throw; the proxy stays not fetched
  const auto* sameAs = found->if_contains("owl:sameAs");
  if (!sameAs || !sameAs->is_string() || sameAs->get_string() != s_->id) {
    // Stored entities are shared read-only; write the id into a copy.
    auto copy = std::make_shared<boost::json::object>(*found);
    (*copy)["owl:sameAs"] = s_->id;
    found = std::move(copy);
  }
  std::lock_guard l(s_->mutex);
  // The first result stored stays and a later one is dropped. Since a stored entity is not
  // replaced, the returned reference stays valid after the lock is released, for as long as a copy
  // of the proxy lives.
  if (!s_->entity) s_->entity = std::move(found);
  return *s_->entity;
}

Value odpt::field(const std::string& name) const {
  if (name == "owl_sameAs") return Value(boost::json::value(s_->id), s_->ep);
  if (const auto* v = lookup(entity(), name)) return Value(*v, s_->ep);
  return Value();
}

std::string odpt::str(const std::vector<std::string>& lang) const {
  const auto& e = entity();
  std::string type = dataTypeOf(s_->id);
  // Title keys begin in lower case: the type "Station" gives "odpt:stationTitle".
  if (!type.empty() && type[0] >= 'A' && type[0] <= 'Z') type[0] = static_cast<char>(type[0] - 'A' + 'a');
  if (const auto* titles = e.if_contains("odpt:" + type + "Title"); titles && titles->is_object()) {
    const auto& map = titles->get_object();
    // Codes passed in `lang` replace the preference list; when none of them matches, "dc:title" is
    // next.
    for (const auto& code : lang.empty() ? langage::of(*s_->ep) : lang)
      if (const auto* v = map.if_contains(code); v && v->is_string()) return std::string(v->get_string());
  }
  if (const auto* t = e.if_contains("dc:title"); t && t->is_string()) return std::string(t->get_string());
  return s_->id;
}

bool odpt::present() const { return !entity().empty(); }

}  // namespace kestrune::opendata
