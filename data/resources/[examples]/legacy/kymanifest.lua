-- A sample resource without `lua54`: its script runs on the legacy Lua 5.3
-- runtime, whose values include vectors and quaternions.
ky_version 'cerulean'
game 'gta5'

description 'Turns a vector with a quaternion when the server starts it'
server_script 'server.lua'
