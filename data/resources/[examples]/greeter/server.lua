-- Runs when the resource starts: print goes to the console on the
-- channel script:greeter.
print('Hello from greeter, running on ' .. _VERSION)

-- Lifecycle events carry the name of the resource that starts or stops.
AddEventHandler('onResourceStart', function(name)
	if name == 'greeter' then
		print('greeter has started')
	end
end)

-- Any resource may ask for a greeting and receive it through a function
-- it passes along: TriggerEvent('greeter:greet', 'Ann', function(text) ... end)
AddEventHandler('greeter:greet', function(who, reply)
	reply(('Hello, %s!'):format(who))
end)

-- A thread that waits, then greets itself through its own event.
Ostra.CreateThread(function()
	Ostra.Wait(1000)
	TriggerEvent('greeter:greet', 'operator', function(text)
		print(text)
	end)
end)
