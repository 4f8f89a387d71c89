print('Hello from the hello resource!')
