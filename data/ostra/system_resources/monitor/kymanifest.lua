-- The administration resource of the monitor mode, as shipped: a stand-in
-- that only reports what the server's resource folder holds. It serves no
-- web pages.
ky_version 'cerulean'
game 'common'
lua54 'yes'

description 'Monitor mode stand-in: reports the resource folder'

server_scripts { 'function_reference.lua', 'server.lua' }
