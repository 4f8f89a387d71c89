// A gamemode's server script as its author writes it against the server's
// declarations: events by their short and long names, a tick, commands,
// exports, blips for everyone, health, ammunition, dress and vehicles.

const spawn = { x: 215.0, y: -810.0, z: 30.0 };

const garage = AddBlipForCoord(spawn.x, spawn.y, spawn.z);
SetBlipSprite(garage, 357);
SetBlipColour(garage, 3);
SetBlipAsShortRange(garage, true);
BeginTextCommandSetBlipName('STRING');
AddTextComponentSubstringPlayerName('Garage');
EndTextCommandSetBlipName(garage);

on('playerJoining', () => {
  const player = source;
  const ped = GetPlayerPed(player);
  SetEntityCoordsNoOffset(ped, spawn.x, spawn.y, spawn.z, false, false, false);
  SetEntityHealth(ped, 200);
  SetPedArmour(ped, 50);
  GiveWeaponToPed(ped, 'weapon_pistol', 60, false, true);
  AddAmmoToPed(ped, 'weapon_pistol', 40);
  SetPedDefaultComponentVariation(ped);
  SetPedComponentVariation(ped, 11, 4, 0, 0);
  const [x, y, z]: [number, number, number] = GetEntityCoords(ped);
  const name = GetPlayerName(player);
  console.log(`${typeof name === 'string' ? name : 'someone'} joined at ${x} ${y} ${z}`);
});

onNet('garage:car', (model: string) => {
  const player = source;
  const ped = GetPlayerPed(player);
  const car = CreateVehicle(model, spawn.x, spawn.y, spawn.z, 90.0, true, false);
  SetPedIntoVehicle(ped, car, -1);
  SetVehicleNumberPlateText(car, 'QUOVAN');
  SetVehicleDoorsLocked(car, 2);
  SetVehicleEngineOn(car, true, true, false);
  const [primary, secondary]: [number, number] = GetVehicleColours(car);
  emitNet('garage:ready', player, car, primary, secondary);
});

AddEventHandler('playerDropped', (reason: string) => {
  emit('gamemode:left', source, reason);
  TriggerEvent('gamemode:counted', GetPlayers().length);
});

let ticks = 0;
const counter = setTick(() => {
  ticks += 1;
  if (ticks > 100) {
    clearTick(counter);
  }
});

RegisterCommand('heal', (player: number, args: string[]) => {
  SetEntityHealth(GetPlayerPed(player), Number(args[0] ?? 200));
  SetPedArmour(player, 100);
}, true);

exports('spawnPoint', () => spawn);

const timer = setTimeout((what: string) => console.log(what), 1000, 'a second on');
clearTimeout(timer);
const millis: number = Ostra.InvokeNative(0xa4ea0691, Ostra.ResultAsLong());
console.log(millis, GetGameTimer());

PerformHttpRequest('http://127.0.0.1/status', (status, body) => {
  console.log(status, body ?? '');
});
