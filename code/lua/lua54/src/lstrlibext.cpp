/*
** The string library's additions: the text helpers strtrim, strsplit,
** strjoin, strconcat and tostringall, and the blob functions. A blob is a
** mutable string of at least LUA_MINBLOB bytes; 'blob_pack' writes into it
** in place when the packed bytes fit and makes a bigger blob when not.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstring>

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "lblob.h"
#include "lgc.h"
#include "lobject.h"
#include "lstate.h"
#include "lstrlibext.h"
#include "orbicle.h"


namespace {

const char kSpaces[] = "\t\n\v\f\r ";

/* zero bytes always count as characters to remove */
bool inset (const char *set, char c) {
  // The set is read as a C string, so characters after a zero byte in it are not seen.
  return c == '\0' || std::strchr(set, c) != nullptr;
}


int strtrim (lua_State *L) {
  size_t len;
  const char *s = luaL_checklstring(L, 1, &len);
  const char *set = lua_isnoneornil(L, 2) ? kSpaces : luaL_checkstring(L, 2);
  size_t front = 0, back = len;
  // For "  ab " front stops at 2 and back at 4, leaving "ab". If everything is removed, front
  // meets back, the second loop does not run and an empty string results.
  while (front < back && inset(set, s[front]))
    front++;
  while (back > front && inset(set, s[back - 1]))
    back--;
  lua_pushlstring(L, s + front, back - front);
  return 1;
}


int strsplit (lua_State *L) {
  const char *set = luaL_checkstring(L, 1);
  const char *text = luaL_checkstring(L, 2);
  int limit = lua_isnoneornil(L, 3)
      ? 0 : static_cast<int>(static_cast<unsigned int>(luaL_checkinteger(L, 3)));
  int pieces = 0;
  // A limit of 0 means no limit. A negative limit, a limit of 1 or an empty set gives the text
  // back as one piece.
  if (limit < 0 || limit == 1 || *set == '\0') {
    lua_pushstring(L, text);
    return 1;
  }
  const char *start = text;
  for (const char *p = text; *p != '\0'; p++) {
    // Each delimiter character ends a piece, so neighbours produce empty ones: "a,,b" gives "a",
    // "" and "b".
    if (std::strchr(set, *p) == nullptr)
      continue;
    // With limit 2 and "a,b,c", the first comma pushes "a" and makes pieces 1; the second one
    // stops the loop, and "b,c" is pushed as the last piece.
    if (limit >= 2 && pieces == limit - 1)
      break;  /* the rest, delimiters included, is the last piece */
    // Every piece stays on the stack as a result, so room is needed before each push.
    luaL_checkstack(L, 1, "too many results");
    lua_pushlstring(L, start, static_cast<size_t>(p - start));
    pieces++;
    start = p + 1;
  }
  luaL_checkstack(L, 1, "too many results");
  lua_pushstring(L, start);
  return pieces + 1;
}


bool istextual (lua_State *L, int i) {
  int t = lua_type(L, i);
  return t == LUA_TNUMBER || t == LUA_TVECTOR || t == LUA_TSTRING;
}


int strjoin (lua_State *L) {
  size_t seplen;
  const char *sep = luaL_checklstring(L, 1, &seplen);
  int n = lua_gettop(L);
  if (n == 1) {
    lua_pushliteral(L, "");
    return 1;
  }
  if (n == 2) {
    // A single value is not type-checked: numbers and vectors are turned into strings in place,
    // and anything else, nil included, is returned as it is.
    if (lua_type(L, 2) == LUA_TNUMBER || lua_type(L, 2) == LUA_TVECTOR)
      lua_tostring(L, 2);
    return 1;
  }
  if (seplen == 0) {
    // Without a separator this is Lua's own concatenation, so metamethods apply and the type check
    // below is skipped.
    lua_concat(L, n - 1);
    return 1;
  }
  luaL_Buffer b;
  // All values are checked before the buffer starts, because the buffer may keep its own item on
  // the stack top.
  for (int i = 2; i <= n; i++)
    if (!istextual(L, i))
      return luaL_error(L, "invalid value (%s) at argument %d for 'join'",
                        luaL_typename(L, i), i);
  luaL_buffinit(L, &b);
  for (int i = 2; i <= n; i++) {
    if (i > 2)
      luaL_addlstring(&b, sep, seplen);
    // luaL_addvalue consumes the top of the stack, so a copy is pushed and the argument stays in
    // its slot.
    lua_pushvalue(L, i);
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  return 1;
}


int strconcat (lua_State *L) {
  int n = lua_gettop(L);
  if (n == 0)
    lua_pushliteral(L, "");
  else
    lua_concat(L, n);
  // With one argument lua_concat does nothing, so strconcat(5) returns the number 5.
  return 1;
}


int tostringall (lua_State *L) {
  int n = lua_gettop(L);
  // The arguments stay below their string forms, so n further slots are needed.
  luaL_checkstack(L, n, "too many results");
  for (int i = 1; i <= n; i++)
    luaL_tolstring(L, i, nullptr);
  return n;
}


void pushblob (lua_State *L, TString *blob) {
  // The blob must be on the stack before the collector runs; until then nothing refers to it and
  // it could be freed.
  setsvalue2s(L, L->top, blob);
  api_incr_top(L);
  luaC_checkGC(L);
}


int blob (lua_State *L) {
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER: {
      lua_Integer n = luaL_checkinteger(L, 1);
      // Zero is refused as well as negative lengths. Small positive ones are accepted and raised
      // to LUA_MINBLOB by luaS_createblob.
      if (n <= 0)
        return luaL_error(L, "blob length is negative");
      if (n > 2147483647)
        return luaL_error(L, "resulting string too large");
      size_t len = static_cast<size_t>(n);
      pushblob(L, luaS_createblob(L, len));
      return 1;
    }
    case LUA_TSTRING:
      lua_settop(L, 1);
      // Converts slot 1 in place, after the stack was cut to that slot. An argument that is
      // already a blob comes back as the same object, not a copy.
      lua_toblob(L, 1, nullptr);
      return 1;
    default:
      return luaL_typeerror(L, 1, "number or string");
  }
}


int isblob (lua_State *L) {
  lua_pushboolean(L, ttisblob(luaA_index2value(L, 1)));
  return 1;
}


/*
** The optional position of the blob functions: returns the offset and
** sets '*fmtarg' to the format's position (2 without a position, 3 with).
*/
size_t blobposition (lua_State *L, size_t len, int *fmtarg) {
  // Tests the actual type, so a format written as a numeric string is still taken as the format.
  if (lua_type(L, 2) != LUA_TNUMBER) {
    *fmtarg = 2;
    return 0;
  }
  lua_Integer p = luaL_checkinteger(L, 2);
  if (p < 0)
    p = (0u - static_cast<lua_Unsigned>(p) > len) ? 1 : static_cast<lua_Integer>(len) + p + 1;
  else if (p == 0)
    p = 1;
  size_t offset = static_cast<size_t>(p) - 1;
  // An offset equal to len is allowed; it lets blob_pack append.
  luaL_argcheck(L, offset <= len, 2, "initial position out of string");
  *fmtarg = 3;
  return offset;
}


int blob_pack (lua_State *L) {
  if (!ttisblob(luaA_index2value(L, 1)))
    return luaL_typeerror(L, 1, "blob");
  // The pointer stays usable through the packing because the blob remains in slot 1 and the
  // collector does not move objects.
  TString *target = tsvalue(luaA_index2value(L, 1));
  size_t len = target->u.lnglen;
  int fmtarg;
  size_t offset = blobposition(L, len, &fmtarg);
  luaS_pack(L, fmtarg);  /* the packed bytes, as a string on top */
  size_t n;
  const char *packed = lua_tolstring(L, -1, &n);
  // blobposition guarantees offset <= len, so the subtraction cannot wrap. With len 50 and offset
  // 48, 2 bytes fit and the same blob is returned; 4 bytes need a new one of 52.
  if (n <= len - offset) {  /* fits: write in place */
    std::memcpy(getstr(target) + offset, packed, n);
    lua_pushvalue(L, 1);
    return 1;
  }
  TString *grown = luaS_createblob(L, offset + n);
  // Only the bytes before the offset are carried over, since the packed ones cover all the rest.
  // The original blob is left unchanged, so callers must use the returned one.
  std::memcpy(getstr(grown), getstr(target), offset);
  std::memcpy(getstr(grown) + offset, lua_tostring(L, -1), n);
  pushblob(L, grown);
  return 1;
}


int blob_unpack (lua_State *L) {
  size_t len;
  // Accepts ordinary strings as well as blobs.
  const char *data = luaL_checklstring(L, 1, &len);
  int fmtarg;
  size_t offset = blobposition(L, len, &fmtarg);
  return luaS_unpack(L, data, len, offset, fmtarg, 1);
}

}  // namespace


LUAI_DDEF const luaL_Reg luaS_dialectfuncs[] = {
  {"strtrim", strtrim},
  {"strsplit", strsplit},
  {"strjoin", strjoin},
  {"strconcat", strconcat},
  {"tostringall", tostringall},
  {"blob", blob},
  {"isblob", isblob},
  {"blob_pack", blob_pack},
  {"blob_unpack", blob_unpack},
  {NULL, NULL}
};
