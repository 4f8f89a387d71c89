SetEntityHealth(1);
