/*
** Point iterators: a walk over the points of a table argument, t[1] to
** t[n] with n the raw length taken when the walk starts, or over
** consecutive arguments. An element of another kind than the point kind
** is the plain error "Invalid table index: %d for %s" in a table, the type
** error with the kind's label among arguments. The iterators live on the
** caller's stack; a table walk reads each element's raw slot in place,
** without pushing it.
*/

#ifndef lglm_points_hpp
#define lglm_points_hpp

#include <cstdint>

#include "lua.h"
#include "lauxlib.h"

#include "lglm_base.hpp"
#include "lglm_labels.hpp"
#include "lglm_values.hpp"
#include "ltable.h"


namespace glmLuaArray {

template <int N>
class Iterator : public gLuaBase {
 public:
  /* the walk over the table at argument 'pos' (none when it is no table) */
  Iterator (lua_State *state, int pos)
      : gLuaBase(state), table(ttistable(Arg(state, pos)) ? hvalue(Arg(state, pos)) : nullptr),
        length(table != nullptr ? lua_rawlen(state, pos) : 0) {
    idx = pos;
    Top();
  }

  static Iterator end (const Iterator &begin) {
    Iterator e = begin;
    e.position = begin.length + 1;
    return e;
  }

  bool Equals (const Iterator &other) const {
    return position == other.position || (!live() && !other.live());
  }

  void Advance () { position++; }

  /* the point at the current position */
  gVec<N> Read () const {
    /* the array part first, as luaH_getint itself looks; a walk runs no
       Lua code, so the table keeps its parts */
    const TValue *o = position - 1 < table->alimit ? &table->array[position - 1]
                                                   : luaH_getint(table, static_cast<lua_Integer>(position));
    if (ttypetag(o) != glm_vectag(N))
      luaL_error(L, "Invalid table index: %d for %s", static_cast<int>(position), glmlabel::vector(N));
    return glm_tovec<N>(o);
  }

 private:
  bool live () const { return position >= 1 && position <= length; }

  Table *table;
  std::uint64_t position = 1;
  std::uint64_t length;
};

}  // namespace glmLuaArray


namespace glmLuaStack {

template <int N>
class Iterator : public gLuaBase {
 public:
  /* the walk over the arguments from 'pos' to the last */
  Iterator (lua_State *state, int pos) : gLuaBase(state) {
    idx = pos;
    Top();
  }

  static Iterator end (const Iterator &begin) {
    Iterator e = begin;
    e.idx = begin.top + 1;
    return e;
  }

  bool Equals (const Iterator &other) const {
    return idx == other.idx || (!live() && !other.live());
  }

  void Advance () { idx++; }

  gVec<N> Read () const { return glm_checkvec<N>(L, idx); }

 private:
  /* live against the argument count of the stack as it is now */
  bool live () const { return idx >= 1 && idx <= static_cast<int>(L->top - (L->ci->func + 1)); }
};

}  // namespace glmLuaStack


/* f(point) for every point of a walk from begin to its end */
template <typename Iterator, typename F>
void glm_walk (Iterator it, F &&f) {
  const Iterator end = Iterator::end(it);
  for (; !it.Equals(end); it.Advance())
    f(it.Read());
}

/* the points of a list argument: the table at argument 1, or else every
   argument from 1 on */
template <int N, typename F>
void glm_walkpoints (lua_State *L, F &&f) {
  if (ttistable(gLuaBase::Arg(L, 1)))
    glm_walk(glmLuaArray::Iterator<N>(L, 1), f);
  else
    glm_walk(glmLuaStack::Iterator<N>(L, 1), f);
}

#endif
