-- The administration resource of the monitor mode: runs the game server as
-- its child and serves the pages that show and steer it (README,
-- "Running a server from a browser").
ky_version 'cerulean'
game 'common'
lua54 'yes'

description 'Runs the game server and serves its administration pages'

server_scripts { 'function_reference.lua', 'scan.lua', 'server/main.js' }
