-- A sample resource: the server finds it under resources/, in the category
-- folder [examples], and server.cfg starts it with `ensure hello`.
ky_version 'cerulean'
game 'gta5'
lua54 'yes'

description 'Greets the operator when the server starts it'
server_script 'server.lua'
