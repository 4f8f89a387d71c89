/*
** C functions the dialect adds beside the Lua 5.4 API: pushing and
** reading vectors, quaternions and matrices, mutable blob strings, the
** prototype list of a loaded chunk, and the approval hook for binary
** chunks. Indexes follow the Lua API (stack, registry and upvalue
** pseudo-indexes; an absent index reads as nil).
**
** Records exchange quaternions as x, y, z, w, although the value keeps
** w first; the functions reorder on the way in and out.
**
** Natives may hold C++ objects: an error that leaves a native unwinds it
** as an exception, so their destructors run. A native yields as the Lua
** manual asks, with 'return lua_yield(...)' or 'return lua_yieldk(...)':
** the call returns, the native's objects end as it returns, and the
** coroutine yields from there.
*/

#ifndef orbicle_h
#define orbicle_h

#include <stddef.h>

#include "lua.h"


/* four floats: x, y, z, w as far as the dimension goes */
typedef struct lua_VecRecord {
  float f[4];
} lua_VecRecord;


/*
** Sixteen floats and a shape. In a matrix record the floats use the
** matrix storage (packed pairs for 2 rows, four-float column slots for 3
** and 4 rows); in a wide record, always four-float column slots.
*/
typedef struct lua_MatRecord {
  alignas(16) float m[16];
  int columns;
  int rows;
} lua_MatRecord;


/* 'lua_tovecrecord' flags */
#define LUA_VECREC_TABLE	1  /* read tables by their x, y, z, w fields */
#define LUA_VECREC_NONUMBER	2  /* refuse plain numbers */


LUA_API int (lua_pushvecn) (lua_State *L, const float *f, int n);
LUA_API int (lua_pushvector3) (lua_State *L, const float *xyz);
LUA_API int (lua_pushmatrix) (lua_State *L, const lua_MatRecord *m);
LUA_API int (lua_vecdim) (lua_State *L, int idx, int *dim);
LUA_API int (lua_isquat) (lua_State *L, int idx);
LUA_API int (lua_tovecrecord) (lua_State *L, int idx, int flags,
                               lua_VecRecord *out);
LUA_API int (lua_pushvecrecord) (lua_State *L, const lua_VecRecord *in,
                                 int tag);
LUA_API int (lua_pushvecfields) (lua_State *L, int idx);
LUA_API int (lua_pushmatcols) (lua_State *L, int idx);
LUA_API int (lua_tomatrix) (lua_State *L, int idx, int fixed,
                            lua_MatRecord *out, int *columns, int *rows);

/* text of the vector or matrix at 'idx' ("%f" components) */
LUA_API int (vec_pushstring) (lua_State *L, int idx);

/* the bytes of a blob; a string at 'idx' is first replaced by a blob */
LUA_API char *(lua_toblob) (lua_State *L, int idx, size_t *len);

/* one closure per prototype of a chunk, depth first; returns the count */
struct Proto;
LUA_API int (lua_pushprotos) (lua_State *L, const struct Proto *p);


/*
** Approval of binary chunks. The loader refuses every binary chunk while
** this is null; otherwise it hands the whole chunk (without its first
** byte) to the function, and a zero result refuses it. Set it before any
** state loads chunks.
*/
typedef int (*lua_UndumpHook) (const char *chunk, size_t size);
#ifdef __cplusplus
extern "C"
#else
extern
#endif
__attribute__((visibility("default"))) lua_UndumpHook pUndumpHook;

#endif
