-- The session manager of an rdr3 server, started in place of sessionmanager
-- when gamename is rdr3. It holds no scripts yet.
ky_version 'cerulean'
game 'rdr3'

description 'Session manager of the server (rdr3)'
