#include "server/script_runtime.h"

#include <duktape.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/error.h"
#include "server/host_objects.h"

// Duktape reports errors by longjmp: no C++ exception may cross a Duktape frame, and C++ values with
// destructors are kept out of the way of the engine's throws. Every native function below therefore
// runs its C++ work inside Native<>, which catches everything, leaves the failure in the State (which
// outlives the throw) and only then throws into the script.

namespace velmora {

struct ScriptRuntime::State {
  State(Page& p, ScriptLimits l) : page(p), limits(l), host(p) {}

  Page& page;
  ScriptLimits limits;
  HostObjects host;
  std::chrono::steady_clock::time_point deadline;
  size_t memory_used = 0;
  bool limits_active = false;  // the limits apply while the page's program runs
  bool timed_out = false;
  bool out_of_memory = false;
  std::vector<std::shared_ptr<Dispatch>> objects;  // every object the script has seen, by id
  std::map<const Dispatch*, duk_int_t> object_ids;
  std::set<std::string> methods;  // "type\nlower-case name" known not to be properties
  int32_t pending_number = 0;     // the failure a native function reports
  std::string pending_message;
};

namespace {

using State = ScriptRuntime::State;

constexpr size_t kHeader = alignof(std::max_align_t);
constexpr int kMaxDepth = 32;
constexpr const char* kPageFileName = "page";

// Helpers that the translated VBScript calls.
constexpr const char* kPrelude =
    "function __vbText(v) { return v === undefined || v === null ? '' : v === true ? 'True' :"
    " v === false ? 'False' : String(v); }\n"
    "function __vbCat(a, b) { return __vbText(a) + __vbText(b); }\n"
    "function __vbArray(n) { n = Math.round(Number(n));"
    " if (!(n >= -1 && n <= 1000000)) throw new RangeError('Subscript out of range: ' + n);"
    " var a = []; for (var i = 0; i <= n; i++) a.push(undefined); return a; }\n"
    "function __vbRedim(old, n) { var a = __vbArray(n); if (old instanceof Array)"
    " for (var i = 0; i < a.length && i < old.length; i++) a[i] = old[i]; return a; }\n"
    // Every error has a description, as pages written for the platform expect.
    "Object.defineProperty(Error.prototype, 'description', { configurable: true,"
    " get: function () { return this.message; },"
    " set: function (v) { Object.defineProperty(this, 'description', { value: v, writable: true,"
    " configurable: true }); } });\n";

constexpr const char* kDateParts =
    "function (d) { return [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(),"
    " d.getSeconds()]; }";

bool TimeUp(State& s) {
  if (!s.limits_active) return false;
  if (!s.timed_out && std::chrono::steady_clock::now() > s.deadline) s.timed_out = true;
  return s.timed_out;
}

size_t StoredSize(void* ptr) {
  size_t size;
  std::memcpy(&size, static_cast<char*>(ptr) - kHeader, sizeof size);
  return size;
}

void* Alloc(void* udata, duk_size_t size) {
  State& s = *static_cast<State*>(udata);
  if (s.limits_active) {
    if (s.memory_used + size > s.limits.memory_bytes) {
      s.out_of_memory = true;
      return nullptr;
    }
    if (TimeUp(s)) return nullptr;
  }
  char* p = static_cast<char*>(std::malloc(size + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &size, sizeof size);
  s.memory_used += size;
  return p + kHeader;
}

void Free(void* udata, void* ptr) {
  if (!ptr) return;
  State& s = *static_cast<State*>(udata);
  s.memory_used -= StoredSize(ptr);
  std::free(static_cast<char*>(ptr) - kHeader);
}

void* Realloc(void* udata, void* ptr, duk_size_t size) {
  if (!ptr) return Alloc(udata, size);
  if (size == 0) {
    Free(udata, ptr);
    return nullptr;
  }
  State& s = *static_cast<State*>(udata);
  size_t old = StoredSize(ptr);
  if (size > old && s.limits_active) {
    if (s.memory_used - old + size > s.limits.memory_bytes) {
      s.out_of_memory = true;
      return nullptr;
    }
    if (TimeUp(s)) return nullptr;
  }
  char* p = static_cast<char*>(std::realloc(static_cast<char*>(ptr) - kHeader, size + kHeader));
  if (!p) return nullptr;
  std::memcpy(p, &size, sizeof size);
  s.memory_used = s.memory_used - old + size;
  return p + kHeader;
}

[[noreturn]] void Fatal(void*, const char* message) {
  std::fprintf(stderr, "velmora page engine: fatal engine error: %s\n", message ? message : "");
  std::abort();
}

State& StateOf(duk_context* ctx) {
  duk_memory_functions funcs;
  duk_get_memory_functions(ctx, &funcs);
  return *static_cast<State*>(funcs.udata);
}

duk_ret_t ThrowPending(duk_context* ctx, State& s) {
  duk_push_error_object_raw(ctx, DUK_ERR_ERROR, nullptr, 0, "%s", s.pending_message.c_str());
  duk_push_int(ctx, s.pending_number);
  duk_put_prop_string(ctx, -2, "number");
  duk_push_lstring(ctx, s.pending_message.data(), s.pending_message.size());
  duk_put_prop_string(ctx, -2, "description");
  return duk_throw(ctx);
}

duk_ret_t ThrowStop(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "stop");
  return duk_throw(ctx);
}

std::string TimeLimitMessage(const State& s) {
  return "the page ran longer than " + std::to_string(s.limits.time.count() / 1000.0).substr(0, 4) +
         " seconds";
}

// Runs a native function's body, unless the response has ended; see the comment at the top of the
// file.
template <duk_ret_t (*Body)(duk_context*, State&)>
duk_ret_t Native(duk_context* ctx) {
  State& s = StateOf(ctx);
  enum class Outcome { kReturn, kStop, kError } outcome = Outcome::kError;
  duk_ret_t result = 0;
  try {
    if (TimeUp(s)) throw Error(kPageScriptError, TimeLimitMessage(s));
    // A script that caught the stop marker runs no further call.
    if (!s.page.response().ended()) result = Body(ctx, s);
    outcome = s.page.response().ended() ? Outcome::kStop : Outcome::kReturn;
  } catch (const Error& e) {
    s.pending_number = e.number();
    s.pending_message = e.description();
  } catch (const std::exception& e) {
    s.pending_number = kPageScriptError;
    s.pending_message = e.what();
  }
  switch (outcome) {
    case Outcome::kReturn:
      return result;
    case Outcome::kStop:
      return ThrowStop(ctx);
    case Outcome::kError:
      break;
  }
  return ThrowPending(ctx, s);
}

// --- values -------------------------------------------------------------------------------------

void PushObject(duk_context* ctx, State& s, const std::shared_ptr<Dispatch>& object);

void PushVariant(duk_context* ctx, State& s, const Variant& v, int depth = 0) {
  if (depth > kMaxDepth) throw Error(err::kTypeMismatch, "array nested too deeply");
  switch (v.type()) {
    case VarType::kEmpty:
      duk_push_undefined(ctx);
      return;
    case VarType::kNull:
      duk_push_null(ctx);
      return;
    case VarType::kBoolean:
      duk_push_boolean(ctx, *v.As<bool>());
      return;
    case VarType::kInteger:
      duk_push_int(ctx, *v.As<int16_t>());
      return;
    case VarType::kLong:
      duk_push_int(ctx, *v.As<int32_t>());
      return;
    case VarType::kDouble:
      duk_push_number(ctx, *v.As<double>());
      return;
    case VarType::kCurrency: {
      std::string text = v.As<Money>()->ToString();
      duk_push_lstring(ctx, text.data(), text.size());
      return;
    }
    case VarType::kDate: {
      std::string text = v.As<DateTime>()->ToString();
      duk_push_lstring(ctx, text.data(), text.size());
      return;
    }
    case VarType::kString: {
      const std::string& text = *v.As<std::string>();
      duk_push_lstring(ctx, text.data(), text.size());
      return;
    }
    case VarType::kObject:
      PushObject(ctx, s, *v.As<std::shared_ptr<Dispatch>>());
      return;
    case VarType::kArray: {
      duk_push_array(ctx);
      const VariantArray& items = v.Array();
      for (size_t i = 0; i < items.size(); ++i) {
        PushVariant(ctx, s, items[i], depth + 1);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
      }
      return;
    }
  }
  duk_push_undefined(ctx);
}

// The id of a script object standing for a Dispatch, or -1.
duk_int_t ObjectId(duk_context* ctx, duk_idx_t idx) {
  if (!duk_is_object(ctx, idx)) return -1;
  duk_get_prop_string(ctx, idx, DUK_HIDDEN_SYMBOL("oid"));
  duk_int_t id = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : -1;
  duk_pop(ctx);
  return id;
}

Variant DateFromScript(duk_context* ctx, duk_idx_t idx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "dateParts");
  duk_dup(ctx, idx);
  int parts[6] = {0, 0, 0, 0, 0, 0};
  bool ok = duk_pcall(ctx, 1) == DUK_EXEC_SUCCESS && duk_is_array(ctx, -1);
  for (int i = 0; ok && i < 6; ++i) {
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
    double d = duk_get_number(ctx, -1);
    ok = std::isfinite(d);
    if (ok) parts[i] = static_cast<int>(d);
    duk_pop(ctx);
  }
  duk_pop_2(ctx);
  if (!ok || parts[1] < 1 || parts[1] > 12 || parts[0] < 1 || parts[0] > 9999) {
    throw Error(err::kTypeMismatch, "an invalid Date cannot be passed on");
  }
  return Variant(DateTime::FromCivil(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]));
}

Variant ToVariant(duk_context* ctx, State& s, duk_idx_t idx, int depth = 0) {
  idx = duk_normalize_index(ctx, idx);
  if (depth > kMaxDepth) throw Error(err::kTypeMismatch, "array nested too deeply");
  switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_NONE:
    case DUK_TYPE_UNDEFINED:
      return Variant();
    case DUK_TYPE_NULL:
      return Variant::Null();
    case DUK_TYPE_BOOLEAN:
      return Variant(static_cast<bool>(duk_get_boolean(ctx, idx)));
    case DUK_TYPE_NUMBER: {
      double d = duk_get_number(ctx, idx);
      if (std::isfinite(d) && d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0) {
        return Variant(static_cast<int32_t>(d));
      }
      return Variant(d);
    }
    case DUK_TYPE_STRING: {
      duk_size_t len = 0;
      const char* p = duk_get_lstring(ctx, idx, &len);
      return Variant(std::string(p, len));
    }
    case DUK_TYPE_OBJECT: {
      duk_int_t id = ObjectId(ctx, idx);
      if (id >= 0 && static_cast<size_t>(id) < s.objects.size()) return Variant(s.objects[id]);
      if (duk_is_array(ctx, idx)) {
        VariantArray items;
        duk_size_t n = duk_get_length(ctx, idx);
        for (duk_size_t i = 0; i < n; ++i) {
          duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
          items.push_back(ToVariant(ctx, s, -1, depth + 1));
          duk_pop(ctx);
        }
        return Variant::FromArray(std::move(items));
      }
      duk_push_global_stash(ctx);
      duk_get_prop_string(ctx, -1, "Date");
      bool is_date = duk_instanceof(ctx, idx, -1);
      duk_pop_2(ctx);
      if (is_date) return DateFromScript(ctx, idx);
      break;
    }
    default:
      break;
  }
  duk_dup(ctx, idx);
  duk_size_t len = 0;
  const char* p = duk_safe_to_lstring(ctx, -1, &len);
  Variant text(std::string(p, len));
  duk_pop(ctx);
  return text;
}

Args ArgsFromStack(duk_context* ctx, State& s, duk_idx_t first, duk_idx_t count) {
  Args args;
  args.reserve(static_cast<size_t>(count));
  for (duk_idx_t i = 0; i < count; ++i) args.push_back(ToVariant(ctx, s, first + i));
  return args;
}

Args ArgsFromArray(duk_context* ctx, State& s, duk_idx_t array) {
  Args args;
  duk_size_t n = duk_get_length(ctx, array);
  for (duk_size_t i = 0; i < n; ++i) {
    duk_get_prop_index(ctx, array, static_cast<duk_uarridx_t>(i));
    args.push_back(ToVariant(ctx, s, -1));
    duk_pop(ctx);
  }
  return args;
}

Dispatch& ObjectOf(duk_context* ctx, State& s, duk_idx_t idx) {
  duk_int_t id = ObjectId(ctx, idx);
  if (id < 0 || static_cast<size_t>(id) >= s.objects.size()) {
    throw Error(err::kObjectRequired, "Object required");
  }
  return *s.objects[id];
}

std::string KeyText(duk_context* ctx, duk_idx_t idx) {
  duk_size_t len = 0;
  const char* p = duk_get_lstring(ctx, idx, &len);
  return p ? std::string(p, len) : std::string();
}

// --- object proxies -----------------------------------------------------------------------------

duk_ret_t CallMember(duk_context* ctx, State& s) {
  duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  Dispatch& object = ObjectOf(ctx, s, -1);
  duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("name"));
  std::string name = KeyText(ctx, -1);
  duk_pop_2(ctx);
  Args args = ArgsFromStack(ctx, s, 0, count);
  Variant result = object.Invoke(name, args);
  PushVariant(ctx, s, result);
  return 1;
}

duk_ret_t ObjectText(duk_context* ctx, State& s) {
  duk_push_current_function(ctx);
  Dispatch& object = ObjectOf(ctx, s, -1);
  std::string text = "[object " + std::string(object.TypeName()) + "]";
  duk_push_lstring(ctx, text.data(), text.size());
  return 1;
}

void PushMemberFunction(duk_context* ctx, duk_c_function fn, duk_idx_t target, const std::string& name) {
  target = duk_normalize_index(ctx, target);
  duk_push_c_function(ctx, fn, DUK_VARARGS);
  duk_get_prop_string(ctx, target, DUK_HIDDEN_SYMBOL("oid"));
  duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("oid"));
  duk_push_lstring(ctx, name.data(), name.size());
  duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("name"));
}

// get(target, key, receiver)
duk_ret_t GetTrap(duk_context* ctx, State& s) {
  if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  std::string name = KeyText(ctx, 1);
  if (name == "toString" || name == "valueOf") {
    PushMemberFunction(ctx, Native<ObjectText>, 0, name);
    return 1;
  }
  if (name == "toJSON") {
    duk_push_undefined(ctx);
    return 1;
  }
  Dispatch& object = ObjectOf(ctx, s, 0);
  std::string key = std::string(object.TypeName()) + "\n" + ToLowerAscii(name);
  if (!s.methods.count(key)) {
    bool is_property = true;
    Variant value;
    try {
      value = object.GetProperty(name);
    } catch (const Error& e) {
      if (e.number() != err::kUnknownMember && e.number() != err::kWrongArgumentCount) throw;
      is_property = false;
    }
    if (is_property) {
      PushVariant(ctx, s, value);
      return 1;
    }
    s.methods.insert(key);
  }
  PushMemberFunction(ctx, Native<CallMember>, 0, name);
  return 1;
}

// set(target, key, value, receiver)
duk_ret_t SetTrap(duk_context* ctx, State& s) {
  if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
    Dispatch& object = ObjectOf(ctx, s, 0);
    object.SetProperty(KeyText(ctx, 1), ToVariant(ctx, s, 2));
  }
  duk_push_true(ctx);
  return 1;
}

// apply(target, this, arguments): the default member.
duk_ret_t ApplyTrap(duk_context* ctx, State& s) {
  Dispatch& object = ObjectOf(ctx, s, 0);
  Args args = ArgsFromArray(ctx, s, 2);
  Variant result = object.Invoke("Item", args);
  PushVariant(ctx, s, result);
  return 1;
}

duk_ret_t ProxyTarget(duk_context*) { return 0; }

void PushObject(duk_context* ctx, State& s, const std::shared_ptr<Dispatch>& object) {
  if (!object) {
    duk_push_null(ctx);
    return;
  }
  duk_int_t id;
  auto it = s.object_ids.find(object.get());
  if (it != s.object_ids.end()) {
    id = it->second;
  } else {
    id = static_cast<duk_int_t>(s.objects.size());
    s.objects.push_back(object);
    s.object_ids.emplace(object.get(), id);
  }
  // One proxy per object, so that the script sees the same object as the same value.
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "proxies");
  duk_remove(ctx, -2);
  if (duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id))) {
    duk_remove(ctx, -2);
    return;
  }
  duk_pop(ctx);
  duk_push_c_function(ctx, ProxyTarget, DUK_VARARGS);
  duk_push_int(ctx, id);
  duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("oid"));
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "handler");
  duk_remove(ctx, -2);
  duk_push_proxy(ctx, 0);
  duk_dup_top(ctx);
  duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(id));
  duk_remove(ctx, -2);
}

// __aspWrite(value): literal text and <%= %>.
duk_ret_t AspWrite(duk_context* ctx, State& s) {
  Variant value = ToVariant(ctx, s, 0);
  s.page.response().Write(WrittenText(value));
  return 0;
}

// --- set-up and errors --------------------------------------------------------------------------

duk_ret_t Setup(duk_context* ctx, void* udata) {
  State& s = *static_cast<State*>(udata);
  duk_push_global_stash(ctx);
  duk_push_object(ctx);
  duk_put_prop_string(ctx, -2, "stop");
  duk_get_global_string(ctx, "Date");
  duk_put_prop_string(ctx, -2, "Date");
  duk_compile_string(ctx, DUK_COMPILE_FUNCTION, kDateParts);
  duk_put_prop_string(ctx, -2, "dateParts");
  duk_push_object(ctx);
  duk_push_c_function(ctx, Native<GetTrap>, 3);
  duk_put_prop_string(ctx, -2, "get");
  duk_push_c_function(ctx, Native<SetTrap>, 4);
  duk_put_prop_string(ctx, -2, "set");
  duk_push_c_function(ctx, Native<ApplyTrap>, 3);
  duk_put_prop_string(ctx, -2, "apply");
  duk_put_prop_string(ctx, -2, "handler");
  duk_push_array(ctx);
  duk_put_prop_string(ctx, -2, "proxies");
  duk_pop(ctx);

  const std::pair<const char*, const std::shared_ptr<Dispatch>*> globals[] = {
      {"Request", &s.host.request},
      {"Response", &s.host.response},
      {"Session", &s.host.session},
      {"Application", &s.host.application},
      {"Server", &s.host.server}};
  for (const auto& [name, object] : globals) {
    PushObject(ctx, s, *object);
    duk_put_global_string(ctx, name);
  }
  duk_push_c_function(ctx, Native<AspWrite>, 1);
  duk_put_global_string(ctx, "__aspWrite");
  duk_push_string(ctx, kPrelude);
  duk_push_string(ctx, "prelude");
  duk_compile(ctx, 0);
  duk_call(ctx, 0);
  duk_pop(ctx);
  return 0;
}

std::string PropText(duk_context* ctx, duk_idx_t idx, const char* key) {
  duk_get_prop_string(ctx, idx, key);
  std::string text;
  if (duk_is_string(ctx, -1)) text = KeyText(ctx, -1);
  duk_pop(ctx);
  return text;
}

// The program line where the error at idx arose: the innermost frame of the page in its traceback,
// else its own lineNumber when it names the page, else 0.
int ErrorLine(duk_context* ctx, duk_idx_t idx) {
  if (!duk_is_object(ctx, idx)) return 0;
  std::string stack = PropText(ctx, idx, "stack");
  std::string marker = std::string("(") + kPageFileName + ":";
  size_t at = stack.find(marker);
  if (at != std::string::npos) return std::atoi(stack.c_str() + at + marker.size());
  if (PropText(ctx, idx, "fileName") == kPageFileName) {
    duk_get_prop_string(ctx, idx, "lineNumber");
    int line = duk_get_int(ctx, -1);
    duk_pop(ctx);
    return line;
  }
  return 0;
}

struct ErrorReport {
  int line = 0;
  bool has_number = false;
  int32_t number = kPageScriptError;
  std::string description;
  std::string text;
};

// Reads the error value (argument 0) into the ErrorReport; runs protected, since reading the
// properties of a thrown object may run script code.
duk_ret_t ReadError(duk_context* ctx, void* udata) {
  ErrorReport& r = *static_cast<ErrorReport*>(udata);
  r.line = ErrorLine(ctx, 0);
  if (duk_is_object(ctx, 0)) {
    duk_get_prop_string(ctx, 0, "number");
    r.has_number = duk_is_number(ctx, -1);
    if (r.has_number) r.number = duk_get_int(ctx, -1);
    duk_pop(ctx);
    r.description = PropText(ctx, 0, "description");
  }
  duk_dup(ctx, 0);
  duk_size_t len = 0;
  const char* p = duk_safe_to_lstring(ctx, -1, &len);
  r.text.assign(p, len);
  return 0;
}

// Turns the error value on top of the stack into a velmora::Error.
[[noreturn]] void Fail(duk_context* ctx, State& s, const ScriptProgram& program) {
  ErrorReport report;
  duk_safe_call(ctx, ReadError, &report, 1, 1);
  ScriptProgram::Line origin = program.Origin(report.line);
  std::string where = origin.file + (origin.line > 0 ? ", line " + std::to_string(origin.line) : "") + ": ";
  if (s.timed_out) throw Error(kPageScriptError, where + TimeLimitMessage(s), "page script");
  if (s.out_of_memory) {
    throw Error(
        kPageScriptError,
        where + "the page used more than " + std::to_string(s.limits.memory_bytes >> 20) + " MiB of memory",
        "page script");
  }
  std::string message = report.has_number && !report.description.empty()
                            ? report.description + " (error " + std::to_string(report.number) + ")"
                            : report.text;
  throw Error(report.number, where + message, "page script");
}

bool IsStop(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "stop");
  bool stop = duk_strict_equals(ctx, -1, -3);
  duk_pop_2(ctx);
  return stop;
}

}  // namespace

ScriptRuntime::ScriptRuntime(Page& page, ScriptLimits limits)
    : state_(std::make_unique<State>(page, limits)) {}

ScriptRuntime::~ScriptRuntime() = default;

void ScriptRuntime::Run(const ScriptProgram& program) {
  State& s = *state_;
  s.limits_active = false;
  s.timed_out = s.out_of_memory = false;
  duk_context* ctx = duk_create_heap(Alloc, Realloc, Free, &s, Fatal);
  if (!ctx) throw Error(kPageScriptError, "the script engine could not start", "page script");
  struct HeapGuard {
    duk_context* ctx;
    State& s;
    ~HeapGuard() {
      s.limits_active = false;
      duk_destroy_heap(ctx);
      s.objects.clear();
      s.object_ids.clear();
      s.methods.clear();
    }
  } guard{ctx, s};

  if (duk_safe_call(ctx, Setup, &s, 0, 1) != DUK_EXEC_SUCCESS) {
    std::string message = duk_safe_to_string(ctx, -1);
    throw Error(kPageScriptError, "the script engine could not start: " + message, "page script");
  }
  duk_pop(ctx);

  duk_push_lstring(ctx, program.text.data(), program.text.size());
  duk_push_string(ctx, kPageFileName);
  s.deadline = std::chrono::steady_clock::now() + s.limits.time;
  s.page.server().SetDeadline(s.deadline);  // database waits end with the page's time
  s.limits_active = true;
  bool ok = duk_pcompile(ctx, 0) == DUK_EXEC_SUCCESS && duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
  s.limits_active = false;
  if (ok || IsStop(ctx)) return;
  Fail(ctx, s, program);
}

}  // namespace velmora
