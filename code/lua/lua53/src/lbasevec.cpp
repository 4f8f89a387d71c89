/*
** The base library's vector functions. All arithmetic is single
** precision; results are immediate values, so nothing here allocates.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cmath>

#include "lua.h"
#include "lauxlib.h"

#include "lapi.h"
#include "lbasevec.h"
#include "lvector.h"


namespace {

// Builds vectors and quaternions from Lua arguments and computes their products, inverse,
// interpolation and unit form. Each Lua function checks the argument count and types first, then
// reads components through a raw pointer or into a Vec, and pushes the result. Components are held
// in the order x, y, z, w throughout, while the Lua API calls for quaternions take w first;
// quatarg, pushquat and pushkind convert between the two orders.
struct Vec {
  float x, y, z, w;
};

/* the components of argument 'i', known to be a vector */
const float *comps (lua_State *L, int i) {
  // Makes no type check of its own, so each caller tests lua_type before it reads through the
  // pointer.
  return vvalue(luaA_index2value(L, i));
}

Vec quatarg (lua_State *L, int i) {
  Vec q;
  luaL_checkquat(L, i, &q.w, &q.x, &q.y, &q.z);
  return q;
}

Vec vec3arg (lua_State *L, int i) {
  // The check fills three components only; w is set here so that the whole Vec can be copied.
  Vec v{0.0f, 0.0f, 0.0f, 0.0f};
  luaL_checkvector3(L, i, &v.x, &v.y, &v.z);
  return v;
}

void pushquat (lua_State *L, Vec q) {
  lua_pushquat(L, q.w, q.x, q.y, q.z);
}

int isdim (int t) {
  return t == LUA_TVECTOR2 || t == LUA_TVECTOR3 || t == LUA_TVECTOR4;
}

void pushkind (lua_State *L, int t, const float *c) {
  switch (t) {
    case LUA_TVECTOR2: lua_pushvector2(L, c[0], c[1]); break;
    case LUA_TVECTOR3: lua_pushvector3(L, c[0], c[1], c[2]); break;
    case LUA_TVECTOR4: lua_pushvector4(L, c[0], c[1], c[2], c[3]); break;
    // Any kind that is not a vector2, vector3 or vector4 is pushed as a quaternion, so callers
    // must pass one of these four tags.
    default: lua_pushquat(L, c[3], c[0], c[1], c[2]); break;
  }
}


int vec (lua_State *L) {
  int n = lua_gettop(L);
  if (n < 1 || n > 4)
    return luaL_error(L, "vec(...) takes 1 to 4 number arguments only");
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = n; i >= 1; i--)  /* the highest wrong position is named */
    c[i - 1] = static_cast<float>(luaL_checknumber(L, i));
  switch (n) {
    // A single number comes back as a number, not a vector, but it has passed through float:
    // vec(0.1) is not equal to 0.1 in Lua.
    case 1: lua_pushnumber(L, c[0]); break;
    case 2: lua_pushvector2(L, c[0], c[1]); break;
    case 3: lua_pushvector3(L, c[0], c[1], c[2]); break;
    default: lua_pushvector4(L, c[0], c[1], c[2], c[3]); break;
  }
  return 1;
}

/* vector2, vector3 and vector4: components gathered from numbers and vectors */
template <int N>
int vectorn (lua_State *L) {
  int n = lua_gettop(L);
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int count = 0;
  // Set when an argument would go past N components; the loop then stops, so later arguments are
  // not looked at.
  bool full = false;
  for (int i = 1; i <= n && !full; i++) {
    int t = lua_type(L, i);
    // Tests the exact type, so numeric strings are refused here, unlike in vec. Quaternions are
    // refused as well, since isdim leaves them out.
    if (t == LUA_TNUMBER) {
      if (count == N)
        full = true;
      else
        c[count++] = static_cast<float>(lua_tonumber(L, i));
    }
    else if (isdim(t)) {
      int k = vecdimtag(t);
      // A vector is taken whole or not at all: vector3(vector2(1, 2), 3) fills 2 + 1 places, while
      // two vector2 values would need 4 and fail.
      if (count + k > N)
        full = true;
      else {
        const float *v = comps(L, i);
        for (int j = 0; j < k; j++)
          c[count++] = v[j];
      }
    }
    else
      return luaL_error(L, "vector%d(...) argument %d had type %s", N, i,
                        luaL_typename(L, i));
  }
  // The count alone is not enough: vector2(1, 2, 3) stops with count equal to 2, and only the flag
  // shows the surplus.
  if (full || count != N)
    return luaL_error(L, "vector%d(...) requires exactly %d numbers", N, N);
  pushkind(L, N == 2 ? LUA_TVECTOR2 : N == 3 ? LUA_TVECTOR3 : LUA_TVECTOR4, c);
  return 1;
}

float length3 (Vec v) {
  return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z);
}

/* the shortest rotation turning the direction of 'from' onto that of 'to' */
Vec fromto (Vec from, Vec to) {
  float lf = length3(from), lt = length3(to);
  Vec a{from.x / lf, from.y / lf, from.z / lf, 0.0f};
  Vec b{to.x / lt, to.y / lt, to.z / lt, 0.0f};
  // The cosine of the angle between the two directions, as both are unit vectors now.
  float d = (b.x * a.x + b.y * a.y) + b.z * a.z;
  // Equal directions need no turn. Rounding can bring d slightly above 1, hence the comparison
  // with >= rather than ==.
  if (d >= 1.0f)
    return Vec{0.0f, 0.0f, 0.0f, 1.0f};
  // Near -1 the general formula below would divide by an s close to 0 and the cross product would
  // vanish, leaving no axis.
  if (d < -0.999999f) {  /* opposite: half a turn about a perpendicular */
    // The cross product of the X axis with a, written out.
    Vec axis{0 * a.z - 0 * a.y, 0 * a.x - a.z, a.y - 0 * a.x, 0.0f};
    float sq = (axis.x * axis.x + axis.y * axis.y) + axis.z * axis.z;
    // Zero means that a lies along X, so the Y axis is used instead. From (1, 0, 0) to (-1, 0, 0)
    // the axis becomes (0, 0, -1).
    if (sq == 0.0f) {
      axis = Vec{a.z - 0 * a.y, 0 * a.x - 0 * a.z, 0 * a.y - a.x, 0.0f};
      sq = (axis.x * axis.x + axis.y * axis.y) + axis.z * axis.z;
    }
    float l = std::sqrt(sq);
    return Vec{axis.x / l, axis.y / l, axis.z / l, 0.0f};
  }
  // s is twice the cosine of half the angle, which makes s / 2 the scalar part and the cross
  // product over s the vector part. From X to Y, d = 0 and s = 1.4142, giving z = w = 0.7071.
  float s = std::sqrt((d + 1.0f) * 2.0f);
  Vec q{(a.y * b.z - a.z * b.y) / s, (a.z * b.x - a.x * b.z) / s,
        (a.x * b.y - a.y * b.x) / s, s * 0.5f};
  // Takes out the rounding error of the steps above, so that the result has unit length.
  float n = std::sqrt(((q.w * q.w + q.x * q.x) + q.y * q.y) + q.z * q.z);
  return Vec{q.x / n, q.y / n, q.z / n, q.w / n};
}

int quat (lua_State *L) {
  int n = lua_gettop(L);
  // Numeric strings pass lua_isnumber and are converted. The scalar part is the first argument.
  if (n == 4 && lua_isnumber(L, 1) && lua_isnumber(L, 2) && lua_isnumber(L, 3) &&
      lua_isnumber(L, 4)) {
    lua_pushquat(L, static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)),
                 static_cast<float>(lua_tonumber(L, 3)), static_cast<float>(lua_tonumber(L, 4)));
    return 1;
  }
  if (n == 2 && lua_isnumber(L, 1) && lua_type(L, 2) == LUA_TVECTOR3) {
    // The angle is in degrees and is halved in the same step: 90 gives h = 0.7854, so sine and
    // cosine are both 0.7071.
    float h = static_cast<float>(lua_tonumber(L, 1)) * 0.008726646f;  /* pi/360 */
    float s = std::sin(h);
    const float *axis = comps(L, 2);
    // The axis is used at the length given; only a unit axis yields a unit quaternion.
    pushquat(L, Vec{axis[0] * s, axis[1] * s, axis[2] * s, std::cos(h)});
    return 1;
  }
  if (n == 2 && lua_type(L, 1) == LUA_TVECTOR3 && lua_type(L, 2) == LUA_TVECTOR3) {
    pushquat(L, fromto(vec3arg(L, 1), vec3arg(L, 2)));
    return 1;
  }
  return luaL_error(L, "Invalid params, try quat(n,n,n,n) quat(n,v3) quat(v3,v3)");
}

int dot (lua_State *L) {
  int t = lua_type(L, 1);
  if (lua_gettop(L) != 2 || !(isdim(t) || t == LUA_TQUAT))
    return luaL_error(L, "Invalid params, try dot(v,v)");
  // Both arguments must be of the same kind, so a vector4 cannot be combined with a quaternion
  // although both have four components.
  if (lua_type(L, 2) != t)
    return luaL_typeerror(L, 2, lua_typename(L, t));
  const float *a = comps(L, 1);
  const float *b = comps(L, 2);
  float r;
  switch (t) {
    case LUA_TVECTOR2: r = a[0] * b[0] + a[1] * b[1]; break;
    case LUA_TVECTOR3: r = (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; break;
    default: r = ((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) + a[3] * b[3]; break;
  }
  lua_pushnumber(L, r);
  return 1;
}

int cross (lua_State *L) {
  if (lua_gettop(L) != 2)
    return luaL_error(L, "Invalid params, try cross(v,v)");
  Vec a = vec3arg(L, 1);
  Vec b = vec3arg(L, 2);
  lua_pushvector3(L, a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  return 1;
}

int inv (lua_State *L) {
  if (lua_gettop(L) != 1)
    return luaL_error(L, "Invalid params, try inv(q)");
  Vec q = quatarg(L, 1);
  // This is the inverse only for a quaternion of unit length; no division by the squared length is
  // made.
  pushquat(L, Vec{-q.x, -q.y, -q.z, q.w});  /* the conjugate */
  return 1;
}

int slerp (lua_State *L) {
  if (lua_gettop(L) != 3)
    return luaL_error(L, "Invalid params, try slerp(q1,q2,a)");
  Vec q1 = quatarg(L, 1);
  Vec q2 = quatarg(L, 2);
  // A third argument that is missing in value or not a number counts as 0, which yields q1.
  float t = lua_isnumber(L, 3) ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
  float c = ((q2.x * q1.x + q2.w * q1.w) + q1.y * q2.y) + q1.z * q2.z;
  // q and -q are the same rotation, so a negative cosine is turned round to interpolate along the
  // shorter arc.
  if (c < 0.0f) {
    q2 = Vec{-q2.x, -q2.y, -q2.z, -q2.w};
    c = -c;
  }
  float theta = std::acos(c);
  // For equal rotations theta is 0 and 1 / sin(theta) would be infinite, so q1 is returned before
  // k is computed.
  if (c == 1.0f) {
    pushquat(L, q1);
    return 1;
  }
  float k = 1.0f / std::sin(theta);
  // The weights of the two ends: at c = 0 and t = 0.5, theta is 1.5708, k is 1 and both weights
  // are 0.7071.
  float f1 = std::sin((1.0f - t) * theta);
  float f2 = std::sin(theta * t);
  pushquat(L, Vec{(q1.x * f1 + q2.x * f2) * k, (q1.y * f1 + q2.y * f2) * k,
                  (q1.z * f1 + q2.z * f2) * k, (q1.w * f1 + q2.w * f2) * k});
  return 1;
}

int norm (lua_State *L) {
  int t = lua_type(L, 1);
  if (lua_gettop(L) != 1 || !(isdim(t) || t == LUA_TQUAT))
    return luaL_error(L, "Invalid arguments, try norm(v) or norm(q).");
  const float *c = comps(L, 1);
  // All four are read whatever the kind; the switch and pushkind then use only those that the kind
  // has.
  float x = c[0], y = c[1], z = c[2], w = c[3];
  float len;
  const char *zero;
  switch (t) {
    case LUA_TVECTOR2: len = std::sqrt(x * x + y * y); zero = "vector2(0,0)"; break;
    case LUA_TVECTOR3: len = std::sqrt((x * x + y * y) + z * z); zero = "vector3(0,0,0)"; break;
    case LUA_TVECTOR4: len = std::sqrt(((x * x + y * y) + z * z) + w * w); zero = "vector4(0,0,0,0)"; break;
    default: len = std::sqrt(((x * x + w * w) + y * y) + z * z); zero = "quat(0,0,0,0)"; break;
  }
  // Checked before the division, so that a zero value raises an error naming its kind instead of
  // giving NaN components.
  if (len == 0.0f)
    return luaL_error(L, "Cannot normalise %s", zero);
  float r[4] = {x / len, y / len, z / len, w / len};
  pushkind(L, t, r);
  return 1;
}

}  // namespace


// The short and long constructor names share one function each. The NULL pair ends the list and
// must stay last.
const luaL_Reg luaB_vectorfuncs[] = {
  {"vec", vec},
  {"vec4", vectorn<4>},
  {"vec3", vectorn<3>},
  {"vec2", vectorn<2>},
  {"vector4", vectorn<4>},
  {"vector3", vectorn<3>},
  {"vector2", vectorn<2>},
  {"quat", quat},
  {"dot", dot},
  {"cross", cross},
  {"inv", inv},
  {"slerp", slerp},
  {"norm", norm},
  {NULL, NULL}
};


int luaB_unpackvector (lua_State *L) {
  int t = lua_type(L, 1);
  // Nothing has been pushed when -1 is returned, so the caller finds its stack unchanged and can
  // go on with another form.
  if (lua_gettop(L) != 1 || !(isdim(t) || t == LUA_TQUAT))
    return -1;
  const float *c = comps(L, 1);
  if (t == LUA_TQUAT) {  /* the scalar part first */
    lua_pushnumber(L, c[3]);
    lua_pushnumber(L, c[0]);
    lua_pushnumber(L, c[1]);
    lua_pushnumber(L, c[2]);
    return 4;
  }
  int dim = vecdimtag(t);
  for (int i = 0; i < dim; i++)
    lua_pushnumber(L, c[i]);
  return dim;
}
