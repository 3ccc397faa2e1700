#include "server/pages/script_runtime.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/error.h"
#include "server/pages/engine_text.h"
#include "server/pages/host_objects.h"

// Duktape reports errors by longjmp: no C++ exception may cross a Duktape frame, and C++ values with
// destructors are kept out of the way of the engine's throws. Every native function below therefore
// runs its C++ work inside Native<>, which catches everything, leaves the failure in the State (which
// outlives the throw) and only then throws into the script.

namespace velmora {

std::string TimeLimitMessage(std::chrono::milliseconds limit) {
  return "the page ran longer than " + std::to_string(limit.count() / 1000.0).substr(0, 4) + " seconds";
}

struct ScriptRuntime::State {
  explicit State(ScriptLimits l) : limits(l) {}

  ScriptLimits limits;
  duk_context* ctx = nullptr;  // the kept heap; null until the first page, or after it was discarded
  Page* page = nullptr;        // the page running now
  std::unique_ptr<HostObjects> host;
  std::chrono::steady_clock::time_point deadline;
  size_t memory_used = 0;      // everything the heap holds
  size_t memory_at_start = 0;  // what it held when the page started; the page counts from there
  bool limits_active = false;  // the limits apply while the page's program runs
  bool timed_out = false;
  bool out_of_memory = false;
  std::vector<std::shared_ptr<Dispatch>> objects;  // every object the page's script has seen, by id
  std::map<const Dispatch*, duk_int_t> object_ids;
  // Members known not to be properties, per object and lower-case name. Per object, not per type:
  // a recordset without a field of that name says nothing of another recordset's. The page keeps its
  // objects until it ends, so an address names one object for the page.
  std::set<std::pair<const Dispatch*, std::string>> methods;
  int32_t pending_number = 0;     // the failure a native function reports
  std::string pending_message;
  // What an object's member gave, on its way to the script (see PushReturned).
  Variant returned;

  // What a page may change and the page end puts back (see Clean): the global object's own
  // properties as they were, and every writable property of the built-in objects.
  struct GlobalSlot {
    void* key = nullptr;
    duk_uint_t flags = 0;  // DUK_DEFPROP_* of its attributes
    bool accessor = false;
  };
  std::vector<GlobalSlot> global_slots;  // values in the stash array "globalValues", 2 per slot
  std::unordered_set<void*> global_keys;
  void* global_prototype = nullptr;
  struct BuiltinSlot {
    void* object = nullptr;
    void* key = nullptr;
    // The value's heap pointer when it is an object, function or string (strings are interned, so
    // the pointer stands for the text): compared without reading the saved value. Null: a number,
    // boolean, undefined or null, compared by value.
    void* value = nullptr;
  };
  std::vector<BuiltinSlot> builtin_slots;  // values in the stash array "builtinValues"

  // Programs loaded into this heap, kept for the next run of the same bytecode (loading is a good
  // part of a short page's cost): the bytecode they were loaded from and their index in the stash
  // array "programs". The functions are frozen, so a page that reaches its own program function
  // cannot leave anything on it for a later page.
  struct LoadedProgram {
    const std::string* source = nullptr;  // the caller's bytecode string, compared in full as well
    std::string bytecode;
  };
  std::vector<LoadedProgram> programs;
  // Allocations since the clock was last read for the time limit.
  unsigned allocations_unclocked = 0;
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

// The allocations read the clock once in kAllocationsPerClock: a page allocates all the time, and
// reading the clock at each was a good part of a page's cost; a few dozen allocations take
// microseconds, so the limit is still found at once.
constexpr unsigned kAllocationsPerClock = 32;

bool TimeUpAtAllocation(State& s) {
  if (s.timed_out) return true;
  if (++s.allocations_unclocked < kAllocationsPerClock) return false;
  s.allocations_unclocked = 0;
  return TimeUp(s);
}

// The heap memory the running page is charged with: what the heap gained since the page started
// (garbage of earlier pages that is freed meanwhile counts in the page's favour).
size_t PageMemory(const State& s) {
  return s.memory_used > s.memory_at_start ? s.memory_used - s.memory_at_start : 0;
}

// Beside the heap, the page holds its output and what it stored in Session and Application.
size_t HostMemory(const State& s) { return s.page != nullptr ? s.page->budget().host_bytes() : 0; }

size_t StoredSize(void* ptr) {
  size_t size;
  std::memcpy(&size, static_cast<char*>(ptr) - kHeader, sizeof size);
  return size;
}

void* Alloc(void* udata, duk_size_t size) {
  State& s = *static_cast<State*>(udata);
  if (s.limits_active) {
    if (PageMemory(s) + HostMemory(s) + size > s.limits.memory_bytes) {
      s.out_of_memory = true;
      return nullptr;
    }
    if (TimeUpAtAllocation(s)) return nullptr;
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
    if (PageMemory(s) - std::min(old, PageMemory(s)) + HostMemory(s) + size > s.limits.memory_bytes) {
      s.out_of_memory = true;
      return nullptr;
    }
    if (TimeUpAtAllocation(s)) return nullptr;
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

// Runs a native function's body, unless the response has ended; see the comment at the top of the
// file.
template <duk_ret_t (*Body)(duk_context*, State&)>
duk_ret_t Native(duk_context* ctx) {
  State& s = StateOf(ctx);
  enum class Outcome { kReturn, kStop, kError } outcome = Outcome::kError;
  duk_ret_t result = 0;
  try {
    if (TimeUp(s)) throw Error(kPageScriptError, TimeLimitMessage(s.limits.time));
    // A script that caught the stop marker runs no further call.
    if (!s.page->response().ended()) result = Body(ctx, s);
    outcome = s.page->response().ended() ? Outcome::kStop : Outcome::kReturn;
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

// Pushes a short text that C++ made (a date's or money value's). The engine may leave the push by
// longjmp at the page's limit, which would skip the string's destructor: so the text is moved to
// the C++ stack first and the string is gone before the push.
void PushShortText(duk_context* ctx, std::string text) {
  char copy[64];
  const size_t size = std::min(text.size(), sizeof copy);
  std::memcpy(copy, text.data(), size);
  std::string().swap(text);
  duk_push_lstring(ctx, copy, size);
}

// Pushes a host text in the engine's form (engine_text.h). A text that needs converting is written
// straight into a buffer of the engine, so that no C++ string is left behind if the push is stopped.
void PushHostText(duk_context* ctx, std::string_view text) {
  const size_t size = EngineTextSize(text);
  if (size == text.size()) {
    duk_push_lstring(ctx, text.data(), text.size());
    return;
  }
  void* buffer = duk_push_fixed_buffer(ctx, size);
  WriteEngineText(text, static_cast<char*>(buffer));
  duk_buffer_to_string(ctx, -1);
}

// The engine's text at idx as a host text (UTF-8).
std::string HostText(const char* p, duk_size_t len) { return p ? FromEngineText(std::string_view(p, len)) : std::string(); }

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
    case VarType::kCurrency:
      PushShortText(ctx, v.As<Money>()->ToString());
      return;
    case VarType::kDate:
      PushShortText(ctx, v.As<DateTime>()->ToString());
      return;
    case VarType::kString: {
      PushHostText(ctx, *v.As<std::string>());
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

// Whether the value at idx (an absolute index) is a Date, by the engine's own Date kept at start-up.
bool IsScriptDate(duk_context* ctx, duk_idx_t idx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, "Date");
  const bool is_date = duk_instanceof(ctx, idx, -1);
  duk_pop_2(ctx);
  return is_date;
}

// Makes the value at idx ready to be read by ToVariant without running any script or allocating in
// the engine: an array (not a host object) becomes a fresh dense copy of its elements, each made
// ready in turn; any other object but a host object or a Date becomes its text. Reading an element
// may run the page's own script (a getter, a toString), which may throw or meet the page's limit and
// leave by longjmp; this runs while no C++ value is alive, so nothing is left behind. Values nested
// deeper than ToVariant accepts are left as they are (it refuses them before reading them). The
// engine's value stack is grown here for ToVariant, whose pushes then need no allocation.
void PrepareForHost(duk_context* ctx, duk_idx_t idx, int depth) {
  if (depth > kMaxDepth) return;
  idx = duk_normalize_index(ctx, idx);
  if (depth <= 0) duk_require_stack(ctx, 4 * (kMaxDepth + 2));
  switch (duk_get_type(ctx, idx)) {
    case DUK_TYPE_OBJECT:
      if (ObjectId(ctx, idx) >= 0) return;
      if (duk_is_array(ctx, idx)) {
        const duk_size_t n = duk_get_length(ctx, idx);
        duk_push_array(ctx);
        for (duk_size_t i = 0; i < n; ++i) {
          duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
          PrepareForHost(ctx, -1, depth + 1);
          duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        }
        duk_replace(ctx, idx);
        return;
      }
      if (!IsScriptDate(ctx, idx)) duk_safe_to_string(ctx, idx);
      return;
    case DUK_TYPE_BUFFER:
    case DUK_TYPE_POINTER:
    case DUK_TYPE_LIGHTFUNC:
      duk_safe_to_string(ctx, idx);
      return;
    default:
      return;
  }
}

// The host's value for the script's value at idx, made ready by PrepareForHost.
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
      return Variant(HostText(p, len));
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
      if (IsScriptDate(ctx, idx)) return DateFromScript(ctx, idx);
      break;
    }
    default:
      break;
  }
  duk_dup(ctx, idx);
  duk_size_t len = 0;
  const char* p = duk_safe_to_lstring(ctx, -1, &len);
  Variant text(HostText(p, len));
  duk_pop(ctx);
  return text;
}

// The values made ready by PrepareForHost.
Args ArgsFromStack(duk_context* ctx, State& s, duk_idx_t first, duk_idx_t count) {
  Args args;
  args.reserve(static_cast<size_t>(count));
  for (duk_idx_t i = 0; i < count; ++i) args.push_back(ToVariant(ctx, s, first + i));
  return args;
}

// The arguments array itself is copied and its elements made ready, as one level above them.
Args ArgsFromArray(duk_context* ctx, State& s, duk_idx_t array) {
  PrepareForHost(ctx, array, -1);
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
  return HostText(p, len);
}

// --- object proxies -----------------------------------------------------------------------------

// Pushes s.returned for the script. The engine leaves a failing call (an allocation refused at the
// page's memory or time limit) by longjmp, which runs no C++ destructor: so the caller has let its
// own C++ values (names, arguments) go before, and the value waits in the State, which lets it go at
// the next call or the page's end.
duk_ret_t PushReturned(duk_context* ctx, State& s) {
  PushVariant(ctx, s, s.returned);
  s.returned = Variant();
  return 1;
}

duk_ret_t CallMember(duk_context* ctx, State& s) {
  {
    duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; ++i) PrepareForHost(ctx, i, 0);
    duk_push_current_function(ctx);
    Dispatch& object = ObjectOf(ctx, s, -1);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("name"));
    std::string name = KeyText(ctx, -1);
    duk_pop_2(ctx);
    Args args = ArgsFromStack(ctx, s, 0, count);
    s.returned = object.Invoke(name, args);
  }
  return PushReturned(ctx, s);
}

duk_ret_t ObjectText(duk_context* ctx, State& s) {
  duk_push_current_function(ctx);
  const std::string_view type = ObjectOf(ctx, s, -1).TypeName();
  duk_push_sprintf(ctx, "[object %.*s]", static_cast<int>(type.size()), type.data());
  return 1;
}

// A function standing for the member named by the key at name_idx of the object at target.
void PushMemberFunction(duk_context* ctx, duk_c_function fn, duk_idx_t target, duk_idx_t name_idx) {
  target = duk_normalize_index(ctx, target);
  name_idx = duk_normalize_index(ctx, name_idx);
  duk_push_c_function(ctx, fn, DUK_VARARGS);
  duk_get_prop_string(ctx, target, DUK_HIDDEN_SYMBOL("oid"));
  duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("oid"));
  duk_dup(ctx, name_idx);
  duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("name"));
}

// get(target, key, receiver)
duk_ret_t GetTrap(duk_context* ctx, State& s) {
  if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  // The key's text stays the engine's (no C++ copy to leave behind if a push below is stopped).
  duk_size_t length = 0;
  const char* text = duk_get_lstring(ctx, 1, &length);
  const std::string_view name(text, length);
  if (name == "toString" || name == "valueOf") {
    PushMemberFunction(ctx, Native<ObjectText>, 0, 1);
    return 1;
  }
  if (name == "toJSON") {
    duk_push_undefined(ctx);
    return 1;
  }
  bool is_property = false;
  {
    Dispatch& object = ObjectOf(ctx, s, 0);
    // An object without properties: the name is a method, no GetProperty to try (and throw).
    if (object.HasProperties()) {
      auto key = std::make_pair(static_cast<const Dispatch*>(&object), ToLowerAscii(name));
      if (!s.methods.count(key)) {
        try {
          s.returned = object.GetProperty(name);
          is_property = true;
        } catch (const Error& e) {
          if (e.number() != err::kUnknownMember && e.number() != err::kWrongArgumentCount) throw;
          s.methods.insert(key);
        }
      }
    }
  }
  if (is_property) return PushReturned(ctx, s);
  PushMemberFunction(ctx, Native<CallMember>, 0, 1);
  return 1;
}

// set(target, key, value, receiver)
duk_ret_t SetTrap(duk_context* ctx, State& s) {
  if (duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
    PrepareForHost(ctx, 2, 0);
    Dispatch& object = ObjectOf(ctx, s, 0);
    object.SetProperty(KeyText(ctx, 1), ToVariant(ctx, s, 2));
  }
  duk_push_true(ctx);
  return 1;
}

// apply(target, this, arguments): the default member.
duk_ret_t ApplyTrap(duk_context* ctx, State& s) {
  {
    Dispatch& object = ObjectOf(ctx, s, 0);
    Args args = ArgsFromArray(ctx, s, 2);
    s.returned = object.Invoke("Item", args);
  }
  return PushReturned(ctx, s);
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
  PrepareForHost(ctx, 0, 0);
  Variant value = ToVariant(ctx, s, 0);
  s.page->response().Write(WrittenText(value));
  return 0;
}

// --- set-up and errors --------------------------------------------------------------------------

// Makes every built-in object reachable from the global object keep its shape: no property can be
// added, removed or redefined (non-extensible, non-configurable), while writable properties stay
// writable, so that a page may still assign them (and an object inheriting from a built-in
// prototype may still take its own toString). The global object itself stays as it was. Returns
// [global keys, their descriptors, objects, keys, values] of what a page may change.
constexpr const char* kHarden =
    "function (global) {\n"
    "  var ownKeys = Reflect.ownKeys, gopd = Object.getOwnPropertyDescriptor, dp = Object.defineProperty,\n"
    "      gpo = Object.getPrototypeOf, pe = Object.preventExtensions;\n"
    "  var seen = [], queue = [], objs = [], keys = [], vals = [];\n"
    "  function add(v) {\n"
    "    if (v === null || v === undefined || (typeof v !== 'object' && typeof v !== 'function') ||\n"
    "        v === global) return;\n"
    "    for (var i = 0; i < seen.length; i++) if (seen[i] === v) return;\n"
    "    seen.push(v); queue.push(v);\n"
    "  }\n"
    // A built-in property stays writable: the functions that could make it read-only refuse
    // built-in objects (seen is filled below).
    "  var apply = Reflect.apply;\n"
    "  function guard(original) {\n"
    "    return function (o) {\n"
    "      for (var i = 0; i < seen.length; i++)\n"
    "        if (seen[i] === o) throw new TypeError('built-in objects cannot be redefined');\n"
    "      return apply(original, this, arguments);\n"
    "    };\n"
    "  }\n"
    "  Object.defineProperty = guard(dp); Object.defineProperties = guard(Object.defineProperties);\n"
    "  Object.freeze = guard(Object.freeze); Object.seal = guard(Object.seal);\n"
    "  Reflect.defineProperty = guard(Reflect.defineProperty);\n"
    "  var gkeys = ownKeys(global), gdescs = [];\n"
    "  for (var i = 0; i < gkeys.length; i++) {\n"
    "    var g = gopd(global, gkeys[i]); gdescs.push(g); add(g.value); add(g.get); add(g.set);\n"
    "  }\n"
    "  add(gpo(global));\n"
    "  add(gopd((function () { 'use strict'; return arguments; })(), 'callee').get);\n"
    "  while (queue.length) {\n"
    "    var o = queue.shift(), ks = ownKeys(o);\n"
    "    for (var j = 0; j < ks.length; j++) {\n"
    "      var d = gopd(o, ks[j]);\n"
    "      add(d.value); add(d.get); add(d.set);\n"
    "      if (d.configurable) { try { dp(o, ks[j], { configurable: false }); } catch (e) {} }\n"
    "      if (d.writable) { objs.push(o); keys.push(ks[j]); vals.push(d.value); }\n"
    "    }\n"
    "    add(gpo(o));\n"
    "    pe(o);\n"
    "  }\n"
    "  return [gkeys, gdescs, objs, keys, vals];\n"
    "}";

duk_uint_t DescriptorFlags(duk_context* ctx, duk_idx_t desc, bool* accessor) {
  duk_uint_t flags = DUK_DEFPROP_FORCE | DUK_DEFPROP_HAVE_ENUMERABLE | DUK_DEFPROP_HAVE_CONFIGURABLE;
  duk_get_prop_string(ctx, desc, "enumerable");
  if (duk_to_boolean(ctx, -1)) flags |= DUK_DEFPROP_ENUMERABLE;
  duk_pop(ctx);
  duk_get_prop_string(ctx, desc, "configurable");
  if (duk_to_boolean(ctx, -1)) flags |= DUK_DEFPROP_CONFIGURABLE;
  duk_pop(ctx);
  *accessor = !duk_has_prop_string(ctx, desc, "value") && !duk_has_prop_string(ctx, desc, "writable");
  if (*accessor) {
    flags |= DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER;
  } else {
    flags |= DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE;
    duk_get_prop_string(ctx, desc, "writable");
    if (duk_to_boolean(ctx, -1)) flags |= DUK_DEFPROP_WRITABLE;
    duk_pop(ctx);
  }
  return flags;
}

// Once per heap: the stash, the helpers every page has, the hardening of the built-ins and the
// record of what the page end puts back.
duk_ret_t SetupEngine(duk_context* ctx, void* udata) {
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
  duk_pop(ctx);

  duk_push_c_function(ctx, Native<AspWrite>, 1);
  duk_put_global_string(ctx, "__aspWrite");
  duk_push_string(ctx, kPrelude);
  duk_push_string(ctx, "prelude");
  duk_compile(ctx, 0);
  duk_call(ctx, 0);
  duk_pop(ctx);
  // Finalizers would run a page's code in whichever page happens to collect its garbage.
  duk_get_global_string(ctx, "Duktape");
  duk_del_prop_string(ctx, -1, "fin");
  duk_pop(ctx);

  duk_compile_string(ctx, DUK_COMPILE_FUNCTION, kHarden);
  duk_push_global_object(ctx);
  duk_call(ctx, 1);
  const duk_idx_t result = duk_get_top_index(ctx);
  duk_push_global_stash(ctx);
  const duk_idx_t stash = duk_get_top_index(ctx);

  duk_push_global_object(ctx);
  duk_get_prototype(ctx, -1);
  s.global_prototype = duk_get_heapptr(ctx, -1);
  duk_pop_2(ctx);
  duk_get_global_string(ctx, "Object");
  duk_get_prop_string(ctx, -1, "isExtensible");
  duk_put_prop_string(ctx, stash, "isExtensible");
  duk_pop(ctx);
  duk_get_prop_index(ctx, result, 0);  // global keys
  duk_get_prop_index(ctx, result, 1);  // their descriptors
  duk_push_array(ctx);                 // globalValues: value or getter, setter
  const duk_size_t globals = duk_get_length(ctx, -3);
  for (duk_size_t i = 0; i < globals; ++i) {
    State::GlobalSlot slot;
    duk_get_prop_index(ctx, -3, static_cast<duk_uarridx_t>(i));
    slot.key = duk_get_heapptr(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    slot.flags = DescriptorFlags(ctx, -1, &slot.accessor);
    duk_get_prop_string(ctx, -1, slot.accessor ? "get" : "value");
    duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(2 * i));
    duk_get_prop_string(ctx, -1, "set");
    duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(2 * i + 1));
    duk_pop(ctx);
    s.global_slots.push_back(slot);
    s.global_keys.insert(slot.key);
  }
  duk_put_prop_string(ctx, stash, "globalValues");
  duk_dup(ctx, -2);
  duk_put_prop_string(ctx, stash, "globalKeys");  // keeps the keys (and so their pointers) alive
  duk_pop_2(ctx);

  duk_get_prop_index(ctx, result, 2);  // objects
  duk_get_prop_index(ctx, result, 3);  // keys
  duk_get_prop_index(ctx, result, 4);  // values
  const duk_size_t builtins = duk_get_length(ctx, -2);
  for (duk_size_t i = 0; i < builtins; ++i) {
    State::BuiltinSlot slot;
    duk_get_prop_index(ctx, -3, static_cast<duk_uarridx_t>(i));
    slot.object = duk_get_heapptr(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    slot.key = duk_get_heapptr(ctx, -1);
    duk_pop(ctx);
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
    slot.value = duk_get_heapptr(ctx, -1);
    duk_pop(ctx);
    s.builtin_slots.push_back(slot);
  }
  duk_put_prop_string(ctx, stash, "builtinValues");  // keeps the values (and so their pointers) alive
  duk_put_prop_string(ctx, stash, "builtinKeys");
  duk_put_prop_string(ctx, stash, "builtinObjects");
  duk_set_top(ctx, 0);
  return 0;
}

// Each page: its own table of object proxies and its host objects.
duk_ret_t SetupPage(duk_context* ctx, void* udata) {
  State& s = *static_cast<State*>(udata);
  duk_push_global_stash(ctx);
  duk_push_array(ctx);
  duk_put_prop_string(ctx, -2, "proxies");
  duk_pop(ctx);
  const std::pair<const char*, const std::shared_ptr<Dispatch>*> globals[] = {
      {"Request", &s.host->request},
      {"Response", &s.host->response},
      {"Session", &s.host->session},
      {"Application", &s.host->application},
      {"Server", &s.host->server}};
  for (const auto& [name, object] : globals) {
    PushObject(ctx, s, *object);
    duk_put_global_string(ctx, name);
  }
  return 0;
}

// The page end: the global object gets back exactly the properties it had before the page (what
// the page declared or assigned is removed, what it replaced or removed is put back), and every
// writable built-in property its value. Runs protected; returns 1 when the heap is clean, 0 when
// the page left something that cannot be undone (the heap is then discarded).
duk_ret_t CleanHeap(duk_context* ctx, void* udata) {
  State& s = *static_cast<State*>(udata);
  duk_set_top(ctx, 0);
  duk_push_global_stash(ctx);   // 0
  duk_push_global_object(ctx);  // 1
  duk_get_prop_string(ctx, 0, "isExtensible");
  duk_dup(ctx, 1);
  duk_call(ctx, 1);
  if (!duk_to_boolean(ctx, -1)) {
    duk_push_false(ctx);
    return 1;
  }
  duk_pop(ctx);
  duk_push_array(ctx);
  duk_put_prop_string(ctx, 0, "proxies");

  // What the page added to the global object.
  duk_push_array(ctx);  // 2: keys to remove
  duk_uarridx_t added = 0;
  duk_enum(ctx, 1, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_NONENUMERABLE | DUK_ENUM_INCLUDE_SYMBOLS);
  while (duk_next(ctx, -1, 0)) {
    if (s.global_keys.count(duk_get_heapptr(ctx, -1)) == 0) {
      duk_put_prop_index(ctx, 2, added++);
    } else {
      duk_pop(ctx);
    }
  }
  duk_pop(ctx);
  for (duk_uarridx_t i = 0; i < added; ++i) {
    duk_get_prop_index(ctx, 2, i);
    duk_def_prop(ctx, 1, DUK_DEFPROP_FORCE | DUK_DEFPROP_SET_CONFIGURABLE);
    duk_get_prop_index(ctx, 2, i);
    duk_del_prop(ctx, 1);
  }
  duk_pop(ctx);

  // What it replaced: every property of the global object is defined again as it was.
  duk_get_prop_string(ctx, 0, "globalValues");  // 2
  for (size_t i = 0; i < s.global_slots.size(); ++i) {
    const State::GlobalSlot& slot = s.global_slots[i];
    duk_push_heapptr(ctx, slot.key);
    duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(2 * i));
    if (slot.accessor) duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(2 * i + 1));
    duk_def_prop(ctx, 1, slot.flags);
  }
  duk_pop(ctx);
  duk_get_prototype(ctx, 1);
  const bool prototype_changed = duk_get_heapptr(ctx, -1) != s.global_prototype;
  duk_pop(ctx);
  if (prototype_changed) {
    duk_push_heapptr(ctx, s.global_prototype);
    duk_set_prototype(ctx, 1);
  }

  // The built-ins: a writable property the page assigned gets its value back (making it read-only
  // is the one change a page can make that stays: it takes nothing from a page and gives nothing).
  duk_get_prop_string(ctx, 0, "builtinValues");  // 2
  for (size_t i = 0; i < s.builtin_slots.size(); ++i) {
    const State::BuiltinSlot& slot = s.builtin_slots[i];
    // Built-in properties cannot be redefined, so a data property is still one: reading it runs
    // no code of the page.
    duk_push_heapptr(ctx, slot.object);
    duk_get_prop_heapptr(ctx, -1, slot.key);
    bool same;
    if (slot.value != nullptr) {
      same = duk_get_heapptr(ctx, -1) == slot.value;
    } else {
      duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
      same = duk_strict_equals(ctx, -1, -2);
      duk_pop(ctx);
    }
    if (!same) {
      duk_push_heapptr(ctx, slot.key);
      duk_get_prop_index(ctx, 2, static_cast<duk_uarridx_t>(i));
      duk_def_prop(ctx, -4, DUK_DEFPROP_FORCE | DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE);
    }
    duk_pop_2(ctx);
  }
  duk_set_top(ctx, 0);
  duk_push_true(ctx);
  return 1;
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
  r.text = HostText(p, len);
  return 0;
}

// Turns the error value on top of the stack into a velmora::Error.
[[noreturn]] void Fail(duk_context* ctx, State& s, const ScriptProgram& program) {
  ErrorReport report;
  duk_safe_call(ctx, ReadError, &report, 1, 1);
  ScriptProgram::Line origin = program.Origin(report.line);
  std::string where = origin.file + (origin.line > 0 ? ", line " + std::to_string(origin.line) : "") + ": ";
  if (s.timed_out) throw Error(kPageScriptError, where + TimeLimitMessage(s.limits.time), "page script");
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

ScriptRuntime::ScriptRuntime(ScriptLimits limits) : state_(std::make_unique<State>(limits)) {}

ScriptRuntime::~ScriptRuntime() { DiscardHeap(); }

void ScriptRuntime::DiscardHeap() {
  State& s = *state_;
  s.limits_active = false;
  if (s.ctx != nullptr) duk_destroy_heap(s.ctx);
  s.ctx = nullptr;
  s.global_slots.clear();
  s.global_keys.clear();
  s.global_prototype = nullptr;
  s.builtin_slots.clear();
  s.programs.clear();
}

duk_context* ScriptRuntime::Heap() {
  State& s = *state_;
  if (s.ctx != nullptr) return s.ctx;
  s.limits_active = false;
  duk_context* ctx = duk_create_heap(Alloc, Realloc, Free, &s, Fatal);
  if (!ctx) throw Error(kPageScriptError, "the script engine could not start", "page script");
  s.ctx = ctx;
  if (duk_safe_call(ctx, SetupEngine, &s, 0, 1) != DUK_EXEC_SUCCESS) {
    std::string message = duk_safe_to_string(ctx, -1);
    DiscardHeap();
    throw Error(kPageScriptError, "the script engine could not start: " + message, "page script");
  }
  duk_set_top(ctx, 0);
  return ctx;
}

std::string ScriptRuntime::Compile(const ScriptProgram& program) {
  State& s = *state_;
  duk_context* ctx = Heap();
  duk_set_top(ctx, 0);
  s.timed_out = s.out_of_memory = false;
  // Literals outside the basic multilingual plane become surrogate pairs, as the engine's escapes do.
  PushHostText(ctx, program.text);
  duk_push_string(ctx, kPageFileName);
  s.deadline = std::chrono::steady_clock::now() + s.limits.time;
  s.memory_at_start = s.memory_used;
  s.limits_active = true;
  const bool ok = duk_pcompile(ctx, 0) == DUK_EXEC_SUCCESS;
  s.limits_active = false;
  if (!ok) {
    struct Reset {
      duk_context* ctx;
      ~Reset() { duk_set_top(ctx, 0); }
    } reset{ctx};
    Fail(ctx, s, program);
  }
  duk_dump_function(ctx);
  duk_size_t size = 0;
  const char* bytes = static_cast<const char*>(duk_get_buffer(ctx, -1, &size));
  std::string bytecode(bytes, size);
  duk_set_top(ctx, 0);
  return bytecode;
}

namespace {

// How many loaded programs a heap keeps; past that they are all let go and loaded again as needed.
constexpr size_t kMaxLoadedPrograms = 64;

struct ProgramToLoad {
  State* state;
  const std::string* bytecode;
};

// Pushes the program's function: the one loaded before from the same bytecode, or a new one, then
// kept (frozen) in the stash array "programs".
duk_ret_t LoadProgram(duk_context* ctx, void* udata) {
  const ProgramToLoad& load = *static_cast<const ProgramToLoad*>(udata);
  State& s = *load.state;
  const std::string& bytecode = *load.bytecode;
  duk_push_global_stash(ctx);
  if (!duk_get_prop_string(ctx, -1, "programs")) {
    duk_pop(ctx);
    duk_push_array(ctx);
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, "programs");
    s.programs.clear();
  }
  for (size_t i = 0; i < s.programs.size(); ++i) {
    const State::LoadedProgram& kept = s.programs[i];
    if (kept.source == &bytecode && kept.bytecode == bytecode) {
      duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
      return 1;
    }
  }
  if (s.programs.size() >= kMaxLoadedPrograms) {
    s.programs.clear();
    duk_pop(ctx);
    duk_push_array(ctx);
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, "programs");
  }
  void* buffer = duk_push_fixed_buffer(ctx, bytecode.size());
  std::memcpy(buffer, bytecode.data(), bytecode.size());
  duk_load_function(ctx);
  if (duk_get_prop_string(ctx, -1, "prototype") && duk_is_object(ctx, -1)) duk_freeze(ctx, -1);
  duk_pop(ctx);
  duk_freeze(ctx, -1);
  duk_dup_top(ctx);
  duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(s.programs.size()));
  s.programs.push_back({&bytecode, bytecode});
  return 1;
}

}  // namespace

void ScriptRuntime::Run(Page& page, const ScriptProgram& program, const std::string& bytecode,
                        PagePolicy* policy) {
  State& s = *state_;
  duk_context* ctx = Heap();
  s.page = &page;
  s.host = std::make_unique<HostObjects>(page, policy);
  s.timed_out = s.out_of_memory = false;
  // Whatever way the page ends, the heap is cleaned for the next one, or discarded.
  struct PageGuard {
    ScriptRuntime& runtime;
    ~PageGuard() { runtime.EndPage(); }
  } guard{*this};

  // The error readers look at the bottom of the value stack: it holds nothing but the program.
  duk_set_top(ctx, 0);
  bool ready = duk_safe_call(ctx, SetupPage, &s, 0, 1) == DUK_EXEC_SUCCESS;
  if (ready) {
    duk_set_top(ctx, 0);
    ProgramToLoad load{&s, &bytecode};
    ready = duk_safe_call(ctx, LoadProgram, &load, 0, 1) == DUK_EXEC_SUCCESS;
  }
  if (!ready) {
    std::string message = duk_safe_to_string(ctx, -1);
    throw Error(kPageScriptError, "the script engine could not start: " + message, "page script");
  }
  s.deadline = std::chrono::steady_clock::now() + s.limits.time;
  page.server().SetDeadline(s.deadline);  // database waits end with the page's time
  s.memory_at_start = s.memory_used;
  page.budget().SetLimit(s.limits.memory_bytes);
  page.budget().SetEngineCounter(&s.memory_used, s.memory_at_start);
  s.limits_active = true;
  const bool ok = duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
  s.limits_active = false;
  if (ok || IsStop(ctx)) return;
  Fail(ctx, s, program);
}

void ScriptRuntime::EndPage() {
  State& s = *state_;
  s.limits_active = false;
  bool clean = false;
  if (s.ctx != nullptr) {
    clean = duk_safe_call(s.ctx, CleanHeap, &s, 0, 1) == DUK_EXEC_SUCCESS && duk_to_boolean(s.ctx, -1);
    duk_set_top(s.ctx, 0);
  }
  // The page's objects go now (a connection the script opened returns to the pool).
  s.returned = Variant();
  s.objects.clear();
  s.object_ids.clear();
  s.methods.clear();
  s.host.reset();
  if (s.page != nullptr) s.page->budget().SetEngineCounter(nullptr, 0);
  s.page = nullptr;
  if (!clean) DiscardHeap();
}

}  // namespace velmora
