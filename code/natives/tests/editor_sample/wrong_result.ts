const count: number = GetPlayerName('1');
