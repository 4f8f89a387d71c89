/*
** Internal interface of the dialect's vector values (vector2, vector3,
** vector4 and quat, the base kinds 4 to 7). The virtual machine, the table
** code, the text conversion and the C API all come here, so every path
** gives the same answer.
*/

#ifndef lvector_h
#define lvector_h

#include "lobject.h"
#include "lstate.h"
#include "ltm.h"


/* components a kind uses: 2, 3 and 4, and 4 for a quaternion */
#define vecdimtag(t)	((t) == LUA_TVECTOR2 ? 2 : (t) == LUA_TVECTOR3 ? 3 : 4)
#define vecdim(o)	vecdimtag(rttype(o))

/*
** Reads 'v[key]' for a number or vector receiver into 'res' by the field,
** swizzle and component rules; 'tm' is the kind's '__index' handler (nil
** when absent). Returns 0 when the handler is to be used instead; raises
** the dialect's errors for keys that are no field.
*/
LUAI_FUNC int luaV_vecget (lua_State *L, const TValue *v, const TValue *key,
                           const TValue *tm, TValue *res);

/* equality of two vectors (of any kinds): never consults '__eq' */
LUAI_FUNC int luaV_vecequal (const TValue *a, const TValue *b);

/* the number a vector key's main position comes from */
LUAI_FUNC unsigned int luaV_vechash (const TValue *key);

/* whether a used component is NaN (such a key could never be found) */
LUAI_FUNC int luaV_vechasnan (const TValue *key);

/* text form, in a buffer of LVEC_TEXTBUFF bytes; returns its length */
#define LVEC_TEXTBUFF	128
LUAI_FUNC int luaV_vectostr (const TValue *v, char *buff);

/* '#v' of a vector */
LUAI_FUNC void luaV_veclen (const TValue *v, TValue *res);

/*
** The operator fallback's vector rules, tried before the metamethods.
** Returns 0 when no rule applies (then Lua's metamethods and errors follow).
*/
LUAI_FUNC int luaV_vecarith (lua_State *L, const TValue *p1, const TValue *p2,
                             TValue *res, TMS event);

#endif
