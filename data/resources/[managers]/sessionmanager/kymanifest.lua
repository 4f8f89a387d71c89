-- The session manager: the server starts it by itself once every other part
-- of the server is set up (sessionmanager-rdr3 when gamename is rdr3). It
-- holds no scripts yet; the players' sessions arrive with the game channel.
ky_version 'cerulean'
game 'gta5'

description 'Session manager of the server'
