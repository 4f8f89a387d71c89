-- An uncaught runtime error: the message and traceback on stderr and the
-- exit status must match.
local function inner(t)
  return t.missing.field
end
local function outer()
  return inner({})
end
print("before")
outer()
