/*
** The vector and matrix constructors behind the base functions vec,
** ivec, bvec and mat (and their sized forms), and the value gatherer the
** dialect's matrix conversion shares with them.
*/

#ifndef lglm_construct_hpp
#define lglm_construct_hpp

#include "lua.h"

#include "lobject.h"


/*
** Appends the components of 'value' (argument 'arg' for messages) to
** 'slots' from 'used' on, at most up to 'limit'; returns how many.
** Booleans and numbers give one component, vectors as many as fit, a
** quaternion x, y, z, w (it needs four free slots), a table its raw
** elements 1 to its border; anything else is "invalid vector type".
*/
int vec_gather (lua_State *L, int arg, float *slots, int used, int limit,
                const TValue *value);
int ivec_gather (lua_State *L, int arg, float *slots, int used, int limit,
                 const TValue *value);
int bvec_gather (lua_State *L, int arg, float *slots, int used, int limit,
                 const TValue *value);

/* 'n' is 0 for the unsized form, else 1 to 4; each pushes one value */
int vec_construct (lua_State *L, int n);
int ivec_construct (lua_State *L, int n);
int bvec_construct (lua_State *L, int n);

/* 'columns' and 'rows' are 0 for 'mat', else the named shape */
int mat_construct (lua_State *L, int columns, int rows);

/* the four integers, each rounded once, into the payload of 'dst' */
void vec_from_integers (TValue *dst, lua_Integer a, lua_Integer b,
                        lua_Integer c, lua_Integer d);

#endif
