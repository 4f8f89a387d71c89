-- A sample Lua resource: an event handler, a waiting thread and a function
-- reference. server.cfg starts it with `ensure greeter`.
ky_version 'cerulean'
game 'gta5'
lua54 'yes'

description 'Greets the operator and shows the script API'
server_script 'server.lua'
